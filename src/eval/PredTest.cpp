#include "eval/PredTest.h"

#include "base/Environment.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "context/ContextProfile.h"
#include "eval/CaseGen.h"
#include "eval/CasePipeline.h"
#include "eval/DocCaseBuilder.h"
#include "eval/EnvValue.h"
#include "eval/ProgressMeter.h"
#include "eval/ReportFile.h"
#include "eval/ScratchFolder.h"
#include "platform/Platform.h"
#include "platform/RegularFile.h"
#include "platform/SpellChecker.h"
#include "prediction/NgramModel.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace veln::PredTest {

namespace {

const char* const kNoTierDefault = "qwen3bBase";
const char* const kReportPath = "docs/predtest/report.md";
const char* const kEmDash = "\xE2\x80\x94";
constexpr int kDefaultGGUFBudget = 360;
constexpr std::int64_t kDefaultDocsLimit = 20;
constexpr std::size_t kMaxCaseFileBytes = 64u << 20;

std::string lowered(std::string_view s)
{
    return text::lowercased(s);
}

bool completionRuleHolds(const Case& c, const std::string& shown)
{
    if (shown.empty())
        return false;
    const std::string trailing = NgramModel::trailingWord(c.typed);
    if (trailing.empty())
        return false;
    std::string first = shown;
    std::size_t start = 0;
    while (start < shown.size() && shown[start] == ' ')
        ++start;
    if (start < shown.size())
        first = shown.substr(start, shown.find(' ', start) - start);
    const std::string completed = trailing + text::trimmedWhere(first, text::isPunctuation);
    if (text::graphemeCount(completed) <= text::graphemeCount(trailing))
        return false;
    if (!lowered(completed).starts_with(lowered(trailing)))
        return false;
    const auto platform = Platform::installed();
    // Without a dictionary the word cannot be confirmed, so the rule does not hold.
    if (!platform || !platform->spellChecker)
        return false;
    return !platform->spellChecker->checkSpelling(completed, 0).has_value();
}

std::string wantLine(const Case& c)
{
    std::string want;
    const auto add = [&](const std::string& piece) {
        if (!want.empty())
            want += " / ";
        want += piece;
    };
    for (const auto& e : c.expectAny)
        add(e);
    for (const auto& e : c.expectAbsent)
        add("NOT:" + e);
    return want;
}

void appendSection(std::string& report, const char* key, const std::vector<Row>& rows,
                   const std::function<const std::string&(const Case&)>& valueOf)
{
    struct Tally {
        std::size_t passed = 0;
        std::size_t total = 0;
    };
    std::map<std::string, Tally> tallies;
    for (const auto& row : rows) {
        auto& t = tallies[valueOf(row.c)];
        ++t.total;
        t.passed += row.ok ? 1 : 0;
    }
    report += std::string("## By ") + key + "\n\n";
    report += std::string("| ") + key + " | pass/total | % |\n|---|---|---|\n";
    for (const auto& [value, t] : tallies) {
        report += "| " + value + " | " + std::to_string(t.passed) + "/" + std::to_string(t.total) + " | "
                  + percentage(t.passed, t.total) + " |\n";
    }
    report += "\n";
}

struct RunParameters {
    std::string casesPath;
    bool gen = false;
    bool gen2 = false;
    bool docs = false;
    std::int64_t docsLimit = kDefaultDocsLimit;
    std::optional<std::string> gguf;
    std::string modelName;
    std::optional<std::string> label;
    std::optional<std::int64_t> budget;
};

RunParameters readParameters()
{
    RunParameters p;
    p.casesPath = Environment::value("TARNO_PREDTEST_CASES").value_or(kDefaultCasesPath);
    p.gen = Environment::isPresent("TARNO_PREDTEST_GEN");
    p.gen2 = Environment::isPresent("TARNO_PREDTEST_GEN2");
    p.docs = Environment::isPresent("TARNO_PREDTEST_DOCS");
    if (const auto value = Environment::value("TARNO_PREDTEST_DOCS_LIMIT"))
        p.docsLimit = EnvValue::integer(*value).value_or(kDefaultDocsLimit);
    p.gguf = Environment::value("TARNO_PREDTEST_GGUF");
    p.modelName = Environment::value("TARNO_PREDTEST_MODEL").value_or(kNoTierDefault);
    p.label = Environment::value("TARNO_PREDTEST_NAME");
    if (const auto value = Environment::value("TARNO_PREDTEST_BUDGET"))
        p.budget = EnvValue::integer(*value);
    return p;
}

class PredTestRun : public std::enable_shared_from_this<PredTestRun> {
public:
    PredTestRun(HarnessSetup setup, std::function<void(std::int32_t)> onDone)
        : m_setup(std::move(setup)), m_onDone(std::move(onDone))
    {
    }

    void start()
    {
        m_params = readParameters();
        if (!loadCases())
            return end(kStatusCannotStart);
        if (m_cases.empty()) {
            out() << "PREDTEST: no cases\n";
            return end(kStatusCannotStart);
        }
        m_engine = m_setup.makeEngine();
        if (m_params.gguf) {
            const std::int64_t budget = m_params.budget.value_or(kDefaultGGUFBudget);
            if (budget < 0 || budget > std::numeric_limits<int>::max()) {
                out() << "PREDTEST: TARNO_PREDTEST_BUDGET must be a character count of 0 or more (got "
                      << Environment::value("TARNO_PREDTEST_BUDGET").value_or("") << ")\n";
                return end(kStatusCannotStart);
            }
            m_budget = static_cast<int>(budget);
            m_label = m_params.label.value_or(std::filesystem::path(*m_params.gguf).filename().string());
            const auto path = ReportFile::resolve(m_setup.workingDirectory, *m_params.gguf).string();
            m_engine->loadGGUF(path, [self = shared_from_this()](std::optional<std::string> error) {
                if (error) {
                    self->out() << "PREDTEST: GGUF load failed " << kEmDash << " " << *error << "\n";
                    return self->end(kStatusCannotStart);
                }
                self->startCases();
            });
            return;
        }
        const auto tier = modelChoiceFromString(m_params.modelName);
        if (!tier) {
            out() << "PREDTEST: unknown model '" << m_params.modelName << "'\n";
            return end(kStatusCannotStart);
        }
        m_label = std::string(toString(*tier));
        m_budget = ContextProfile::forModel(*tier).briefBudgetChars;
        m_engine->load(*tier, [self = shared_from_this()](std::optional<std::string> error) {
            if (error) {
                self->out() << "PREDTEST: model load failed " << kEmDash << " " << *error << "\n";
                return self->end(kStatusCannotStart);
            }
            self->startCases();
        });
    }

private:
    std::ostream& out() { return *m_setup.out; }
    std::ostream& err() { return *m_setup.err; }

    bool loadCases()
    {
        const auto path = ReportFile::resolve(m_setup.workingDirectory, m_params.casesPath);
        auto bytes = RegularFile::read(path, kMaxCaseFileBytes);
        std::string problem;
        std::optional<Suite> suite;
        if (!bytes.ok())
            problem = std::string(description(bytes.error()));
        else
            suite = decodeSuite(bytes.value(), &problem);
        if (!suite) {
            out() << "PREDTEST: could not load cases from " << m_params.casesPath << "\n";
            out() << "PREDTEST: " << problem << "\n";
            return false;
        }
        m_cases = std::move(suite->cases);
        if (m_params.gen) {
            const auto generated = CaseGen::firstSet();
            m_cases.insert(m_cases.end(), generated.begin(), generated.end());
            out() << "PREDTEST: +" << generated.size() << " generated cases\n";
        }
        if (m_params.gen2) {
            const auto wave2 = CaseGen::buildWave2();
            m_cases.insert(m_cases.end(), wave2.begin(), wave2.end());
            out() << "PREDTEST: +" << wave2.size() << " wave-2 cases\n";
        }
        if (m_params.docs) {
            DocCaseBuilder::Options options = DocCaseBuilder::Options::fromEnvironment(m_setup.workingDirectory);
            if (options.folder.empty())
                err() << "PREDTEST: TARNO_PREDTEST_DOCS_DIR names no folder, so no document cases are built\n";
            const auto documents = DocCaseBuilder::build(m_params.docsLimit, options);
            m_cases.insert(m_cases.end(), documents.begin(), documents.end());
            out() << "PREDTEST: +" << documents.size() << " cases from real documents\n";
        }
        return true;
    }

    void startCases()
    {
        std::string problem;
        auto scratch = ScratchFolder::create("veln-predtest-", &problem);
        if (!scratch) {
            out() << "PREDTEST: " << problem << "\n";
            return end(kStatusCannotStart);
        }
        m_scratch.emplace(std::move(*scratch));
        out() << "\n== TARNO PREDTEST " << kEmDash << " model " << m_label << " \xC2\xB7 " << m_cases.size()
              << " cases ==\n\n" << std::flush;
        m_progress = std::make_unique<ProgressMeter>("PREDTEST", m_cases.size(), err(), MainLoop::main().clock());
        nextCase();
    }

    void nextCase()
    {
        if (m_rows.size() >= m_cases.size())
            return finish();
        const Case& c = m_cases[m_rows.size()];
        CasePipeline::Input input;
        for (const auto& t : c.teach)
            input.teach.emplace_back(t.word, t.ctx);
        input.reps = c.reps;
        input.profile = c.profile;
        for (const auto& e : c.events)
            input.events.push_back(CasePipeline::EventSpec{e.kind, e.text, e.age.value_or(1.0)});
        input.typed = c.typed;
        CasePipeline::run(*m_engine, input, m_budget, m_scratch->path(), "pt-",
                          [self = shared_from_this()](CasePipeline::Outcome outcome) { self->record(std::move(outcome)); });
    }

    void record(CasePipeline::Outcome outcome)
    {
        Row row;
        row.c = m_cases[m_rows.size()];
        const Verdict verdict = judge(row.c, outcome.shown);
        row.shown = std::move(outcome.shown);
        row.src = std::move(outcome.src);
        row.ok = verdict.ok;
        row.leaked = verdict.leaked;
        row.brief = std::move(outcome.brief);
        out() << caseLine(row) << "\n" << std::flush;
        m_rows.push_back(std::move(row));
        m_progress->advance();
        // The next case in a turn of its own, after this one's answer has unwound.
        MainLoop::main().post([self = shared_from_this()] { self->nextCase(); });
    }

    void finish()
    {
        const std::string report = renderReport(m_label, m_rows);
        out() << "\n" << report << std::flush;
        m_scratch.reset();
        const auto path = ReportFile::resolve(m_setup.workingDirectory, kReportPath);
        if (const auto error = ReportFile::write(path, report)) {
            out() << "PREDTEST: could not write " << path.string() << " " << kEmDash << " " << *error << "\n";
            return end(kStatusReportNotWritten);
        }
        const bool allPassed = std::all_of(m_rows.begin(), m_rows.end(), [](const Row& r) { return r.ok; });
        end(allPassed ? kStatusPassed : kStatusFailed);
    }

    void end(std::int32_t status)
    {
        m_scratch.reset();
        out() << std::flush;
        err() << std::flush;
        if (auto onDone = std::exchange(m_onDone, nullptr))
            onDone(status);
    }

    HarnessSetup m_setup;
    std::function<void(std::int32_t)> m_onDone;
    RunParameters m_params;
    std::vector<Case> m_cases;
    std::vector<Row> m_rows;
    std::unique_ptr<HarnessEngine> m_engine;
    std::optional<ScratchFolder> m_scratch;
    std::unique_ptr<ProgressMeter> m_progress;
    std::string m_label;
    int m_budget = 0;
};

} // namespace

void run(HarnessSetup setup, std::function<void(std::int32_t status)> onDone)
{
    std::make_shared<PredTestRun>(std::move(setup), std::move(onDone))->start();
}

Verdict judge(const Case& c, const std::string& shown)
{
    const std::string low = lowered(shown);
    Verdict v;
    for (const auto& absent : c.expectAbsent) {
        if (!absent.empty() && low.find(lowered(absent)) != std::string::npos) {
            v.leaked = true;
            break;
        }
    }
    bool met = c.expectAny.empty();
    for (const auto& want : c.expectAny) {
        if (!want.empty() && low.find(lowered(want)) != std::string::npos) {
            met = true;
            break;
        }
    }
    if (!met && c.modality == "completion")
        met = completionRuleHolds(c, shown);
    v.ok = met && !v.leaked;
    return v;
}

std::string caseLine(const Row& row)
{
    return std::string(row.ok ? "PASS" : "FAIL") + " \xC2\xB7 [" + row.c.category + "/" + row.c.modality + "] "
           + row.c.id + "  \xE2\x86\x92 [" + row.src + "] " + (row.shown.empty() ? "(suppressed)" : row.shown);
}

std::string percentage(std::size_t passed, std::size_t total)
{
    if (total == 0)
        return kEmDash;
    return std::to_string(std::lround(100.0 * static_cast<double>(passed) / static_cast<double>(total))) + "%";
}

std::string renderReport(const std::string& model, const std::vector<Row>& rows)
{
    const auto passed = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.ok; }));
    std::string report = std::string("# Veln PredTest report ") + kEmDash + " model " + model + "\n\n";
    report += "**Overall: " + std::to_string(passed) + "/" + std::to_string(rows.size()) + " ("
              + percentage(passed, rows.size()) + ")**\n\n";
    appendSection(report, "category", rows, [](const Case& c) -> const std::string& { return c.category; });
    appendSection(report, "modality", rows, [](const Case& c) -> const std::string& { return c.modality; });
    report += "## Failures (" + std::to_string(rows.size() - passed) + ")\n\n";
    if (passed == rows.size())
        report += "_none_\n";
    for (const auto& row : rows) {
        if (row.ok)
            continue;
        report += "- **[" + row.c.category + "/" + row.c.modality + "] " + row.c.id + "** ("
                  + (row.leaked ? "LEAK" : "miss") + ")\n";
        report += "  - typed: `" + row.c.typed + "`\n";
        report += "  - want ~ " + wantLine(row.c) + "\n";
        report += "  - got [" + row.src + "]: `" + (row.shown.empty() ? "(suppressed)" : row.shown) + "`\n";
        if (!row.brief.empty())
            report += "  - brief: `" + row.brief + "`\n";
    }
    return report;
}

} // namespace veln::PredTest
