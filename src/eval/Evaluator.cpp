#include "eval/Evaluator.h"

#include "base/Environment.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "eval/EnvValue.h"
#include "eval/EvalCorpus.h"
#include "eval/ProgressMeter.h"
#include "eval/ReportFile.h"
#include "eval/Scorer.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>

namespace veln::Evaluator {

namespace {

const char* const kNoTierDefault = "qwen3bBase";
constexpr std::int64_t kDefaultRepeats = 2;
constexpr std::int64_t kMaxRepeats = std::numeric_limits<int>::max();
constexpr double kDefaultExtend = 0.45;
constexpr double kDefaultEarlyStop = 0.05;
constexpr double kDefaultShowThreshold = 0.12;
constexpr std::size_t kMaxCorpusBytes = 64u << 20;
const std::vector<int> kDefaultCaps = {2, 3, 4};

struct EvalParameters {
    std::vector<ModelChoice> tiers;
    std::vector<std::string> tierNames;
    std::string modelsText;
    std::int64_t repeatsRead = kDefaultRepeats;
    std::optional<std::int64_t> limit;
    std::vector<int> caps;
    std::optional<double> extendRead;
    std::optional<double> showThreshold;
    std::optional<double> earlyStop;

    double extend() const { return extendRead.value_or(kDefaultExtend); }
    int repeats() const { return static_cast<int>(std::max<std::int64_t>(1, repeatsRead)); }
};

EvalParameters readParameters()
{
    EvalParameters p;
    const auto models = Environment::value("TARNO_EVAL_MODELS");
    p.modelsText = models.value_or(kNoTierDefault);
    for (const auto& name : EnvValue::commaList(p.modelsText)) {
        if (const auto tier = modelChoiceFromString(name)) {
            p.tiers.push_back(*tier);
            p.tierNames.emplace_back(toString(*tier));
        }
    }
    if (const auto value = Environment::value("TARNO_EVAL_REPEATS")) {
        if (const auto repeats = EnvValue::integer(*value))
            p.repeatsRead = *repeats;
    }
    if (const auto value = Environment::value("TARNO_EVAL_LIMIT"))
        p.limit = EnvValue::integer(*value);
    if (const auto value = Environment::value("TARNO_EVAL_SHORTCAPS")) {
        for (const auto& piece : EnvValue::commaList(*value)) {
            const auto cap = EnvValue::integer(piece);
            if (cap && *cap >= std::numeric_limits<int>::min() && *cap <= std::numeric_limits<int>::max())
                p.caps.push_back(static_cast<int>(*cap));
        }
    }
    if (p.caps.empty())
        p.caps = kDefaultCaps;
    const auto decimal = [](const char* name) -> std::optional<double> {
        const auto value = Environment::value(name);
        return value ? EnvValue::decimal(*value) : std::nullopt;
    };
    p.extendRead = decimal("TARNO_EVAL_EXTEND");
    p.showThreshold = decimal("TARNO_EVAL_SHOWTHRESH");
    p.earlyStop = decimal("TARNO_EVAL_EARLYSTOP");
    return p;
}

std::string listNotation(const std::vector<std::string>& names)
{
    std::string out = "[";
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i > 0 ? ", \"" : "\"") + names[i] + "\"";
    return out + "]";
}

std::string listNotation(const std::vector<int>& values)
{
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        out += (i > 0 ? ", " : "") + std::to_string(values[i]);
    return out + "]";
}

// The external corpus named by TARNO_EVAL_CORPUS, or nothing: every failure of the file falls
// back to the built-in list without a message.
std::optional<std::vector<EvalCase>> externalCorpus(const HarnessSetup& setup)
{
    const auto path = Environment::value("TARNO_EVAL_CORPUS");
    if (!path)
        return std::nullopt;
    auto bytes = RegularFile::read(ReportFile::resolve(setup.workingDirectory, *path), kMaxCorpusBytes);
    if (!bytes.ok())
        return std::nullopt;
    auto cases = EvalCorpus::parseExternal(bytes.value());
    if (cases)
        *setup.err << "TARNO EVAL: loaded " << cases->size() << " external cases from " << *path << "\n" << std::flush;
    return cases;
}

SteadyTime monotonicNow()
{
    return MainLoop::main().clock().now();
}

class EvalRun : public std::enable_shared_from_this<EvalRun> {
public:
    EvalRun(HarnessSetup setup, std::function<void(std::int32_t)> onDone)
        : m_setup(std::move(setup)), m_onDone(std::move(onDone))
    {
    }

    void start()
    {
        m_params = readParameters();
        if (m_params.repeatsRead < 0) {
            out() << "EVAL ERROR: TARNO_EVAL_REPEATS must be 0 or more (got " << m_params.repeatsRead << ")\n";
            return end(kStatusRefused);
        }
        // The loop counts in int; a larger count would be cut to some other number without a word.
        if (m_params.repeatsRead > kMaxRepeats) {
            out() << "EVAL ERROR: TARNO_EVAL_REPEATS must be at most " << kMaxRepeats << " (got "
                  << m_params.repeatsRead << ")\n";
            return end(kStatusRefused);
        }
        m_cases = externalCorpus(m_setup).value_or(EvalCorpus::cases());
        if (m_params.limit && *m_params.limit > 0 && *m_params.limit < static_cast<std::int64_t>(m_cases.size()))
            m_cases.resize(static_cast<std::size_t>(*m_params.limit));

        err() << "TARNO EVAL starting \xE2\x80\x94 models=" << listNotation(m_params.tierNames)
              << " repeats=" << m_params.repeatsRead << " cases=" << m_cases.size()
              << " shortCaps=" << listNotation(m_params.caps) << " extend=" << EnvValue::shortest(m_params.extend())
              << "\n" << std::flush;

        if (m_params.tiers.empty()) {
            out() << "EVAL ERROR: no valid models in TARNO_EVAL_MODELS=" << m_params.modelsText << "\n";
            return end(kStatusDone);
        }
        nextTier();
    }

private:
    std::ostream& out() { return *m_setup.out; }
    std::ostream& err() { return *m_setup.err; }

    void nextTier()
    {
        m_engine.reset();
        if (m_tierIndex >= m_params.tiers.size())
            return finish();
        const ModelChoice tier = m_params.tiers[m_tierIndex];
        err() << "Loading model " << toString(tier) << "\xE2\x80\xA6\n" << std::flush;
        m_engine = m_setup.makeEngine();
        m_engine->load(tier, [self = shared_from_this(), tier](std::optional<std::string> error) {
            if (error) {
                self->out() << "EVAL ERROR: failed to load " << toString(tier) << ": " << *error << "\n" << std::flush;
                ++self->m_tierIndex;
                // In a turn of its own: the engine that just answered goes away there.
                MainLoop::main().post([self] { self->nextTier(); });
                return;
            }
            self->startTier();
        });
    }

    void startTier()
    {
        if (m_params.showThreshold || m_params.earlyStop)
            m_engine->setConfidenceParams(m_params.earlyStop.value_or(kDefaultEarlyStop),
                                          m_params.showThreshold.value_or(kDefaultShowThreshold));
        const std::size_t predictions =
            m_params.caps.size() * m_cases.size() * static_cast<std::size_t>(m_params.repeats());
        m_progress = std::make_unique<ProgressMeter>(std::string("EVAL ") + std::string(toString(currentTier())),
                                                     predictions, err(), MainLoop::main().clock());
        m_capIndex = 0;
        startCap();
    }

    ModelChoice currentTier() const { return m_params.tiers[m_tierIndex]; }

    void startCap()
    {
        if (m_capIndex >= m_params.caps.size()) {
            ++m_tierIndex;
            MainLoop::main().post([self = shared_from_this()] { self->nextTier(); });
            return;
        }
        m_engine->setLengthParams(m_params.caps[m_capIndex], m_params.extend());
        m_capRows.clear();
        m_caseIndex = 0;
        m_repeatIndex = 0;
        nextPrediction();
    }

    void nextPrediction()
    {
        if (m_caseIndex >= m_cases.size())
            return finishCap();
        const EvalCase& c = m_cases[m_caseIndex];
        if (m_repeatIndex == 0) {
            m_engine->setProfile(c.profile);
            m_engine->setContext(c.context);
        }
        // The caret counts UTF-16 units, as everywhere else in the system.
        TypingContext context{c.prefix, static_cast<std::int64_t>(text::utf16Length(c.prefix)), "eval", "", false};
        const SteadyTime started = monotonicNow();
        m_engine->predictWithConfidence(context, [self = shared_from_this(), started](PredictionWithConfidence answer) {
            self->record(std::move(answer), std::chrono::duration<double, std::milli>(monotonicNow() - started).count());
        });
    }

    void record(PredictionWithConfidence answer, double latencyMs)
    {
        const EvalCase& c = m_cases[m_caseIndex];
        EvalRow row;
        row.model = std::string(toString(currentTier()));
        row.shortCap = m_params.caps[m_capIndex];
        row.category = c.category;
        row.prefix = c.prefix;
        row.context = c.context;
        row.score = Scorer::score(answer.output, c.prefix, c.context, c.profile, maxWords(currentTier()),
                                  answer.confidence, latencyMs);
        row.output = std::move(answer.output);
        row.shown = answer.shown;
        m_capRows.push_back(std::move(row));
        m_progress->advance();

        if (++m_repeatIndex >= m_params.repeats()) {
            m_repeatIndex = 0;
            ++m_caseIndex;
        }
        nextPrediction();
    }

    void finishCap()
    {
        const std::string model(toString(currentTier()));
        const int cap = m_params.caps[m_capIndex];
        const EvalAggregate a = aggregate(model, cap, m_capRows);
        m_rows.insert(m_rows.end(), m_capRows.begin(), m_capRows.end());
        m_aggregates.push_back(a);
        char figures[256];
        std::snprintf(figures, sizeof figures, "quality=%.3f shown=%.0f%% words=%.3f conf=%.3f latency=%lldms",
                      a.meanQuality, a.pctShown, a.meanWords, a.meanConfidence,
                      static_cast<long long>(a.meanLatencyMs));
        err() << "  " << model << " / shortCap " << cap << ": " << figures << "\n" << std::flush;
        ++m_capIndex;
        startCap();
    }

    void finish()
    {
        std::stable_sort(m_aggregates.begin(), m_aggregates.end(),
                         [](const EvalAggregate& a, const EvalAggregate& b) { return a.meanQuality > b.meanQuality; });
        bool written = writeReport(m_setup, m_aggregates, m_rows, m_params.tierNames, m_params.caps, m_params.extend());
        written = writeCSV(m_setup, m_rows) && written;
        printSummary(out(), m_aggregates);
        if (m_aggregates.empty()) {
            out() << "EVAL DONE: no results\n";
        } else {
            char quality[32];
            std::snprintf(quality, sizeof quality, "%.3f", m_aggregates.front().meanQuality);
            out() << "EVAL DONE: best " << m_aggregates.front().model << "/shortCap=" << m_aggregates.front().shortCap
                  << " quality=" << quality << "\n";
        }
        end(written ? kStatusDone : kStatusReportNotWritten);
    }

    void end(std::int32_t status)
    {
        out() << std::flush;
        err() << std::flush;
        if (auto onDone = std::exchange(m_onDone, nullptr))
            onDone(status);
    }

    HarnessSetup m_setup;
    std::function<void(std::int32_t)> m_onDone;
    EvalParameters m_params;
    std::vector<EvalCase> m_cases;
    std::unique_ptr<HarnessEngine> m_engine;
    std::unique_ptr<ProgressMeter> m_progress;
    std::size_t m_tierIndex = 0;
    std::size_t m_capIndex = 0;
    std::size_t m_caseIndex = 0;
    int m_repeatIndex = 0;
    std::vector<EvalRow> m_capRows;
    std::vector<EvalRow> m_rows;
    std::vector<EvalAggregate> m_aggregates;
};

} // namespace

void run(HarnessSetup setup, std::function<void(std::int32_t status)> onDone)
{
    std::make_shared<EvalRun>(std::move(setup), std::move(onDone))->start();
}

} // namespace veln::Evaluator
