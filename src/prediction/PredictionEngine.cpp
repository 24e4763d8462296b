#include "prediction/PredictionEngine.h"

#include "base/DebugLog.h"
#include "base/Environment.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "platform/Platform.h"
#include "prediction/ComputeThreads.h"
#include "prediction/LlamaCpp.h"
#include "prediction/ModelTiers.h"
#include "prediction/PredictionPrompt.h"
#include "prediction/ScreenSummary.h"
#include "prediction/SuggestionCleaner.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <thread>

namespace veln {
namespace {

constexpr std::uint32_t kContextWithTier = 2048;
constexpr std::uint32_t kContextWithoutTier = 1024;

double clampUnit(double value)
{
    return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
}

bool isRegularFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

PredictionStream& PredictionStream::operator=(PredictionStream&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_token = std::exchange(other.m_token, std::nullopt);
    }
    return *this;
}

PredictionEngine::PredictionEngine(std::unique_ptr<LlamaRuntime> runtime, Options options)
    : m_runtime(runtime ? std::move(runtime) : std::make_unique<LlamaCpp>()), m_options(std::move(options)),
      m_executor("llama-engine")
{
    if (m_options.modelsDirectory.empty())
        m_options.modelsDirectory = Paths::models();
    if (!m_options.systemInfo) {
        if (const auto platform = Platform::installed())
            m_options.systemInfo = platform->systemInfo;
    }
}

PredictionEngine::~PredictionEngine()
{
    // The running generation stops within a token; m_executor (the last member) then joins it.
    for (const auto& o : m_outstanding)
        o.token.cancel();
}

// ---- Loading -----------------------------------------------------------------------------------

void PredictionEngine::load(ModelChoice choice, Handler<LoadOutcome> onDone)
{
    auto tarnoGGUF = Environment::value("TARNO_GGUF");
    awaitedCall(m_executor, [this, choice, tarnoGGUF] { return loadTier(choice, tarnoGGUF); }, std::move(onDone));
}

void PredictionEngine::loadGGUF(std::string path, Handler<LoadOutcome> onDone)
{
    awaitedCall(
        m_executor,
        [this, path]() -> LoadOutcome {
            if (m_model)
                return std::nullopt;
            return loadPath(path, std::nullopt);
        },
        std::move(onDone));
}

void PredictionEngine::reload(ModelChoice choice, Handler<LoadOutcome> onDone)
{
    m_reloading.store(true);
    cancelOutstanding();
    auto tarnoGGUF = Environment::value("TARNO_GGUF");
    awaitedCall(
        m_executor,
        [this, choice, tarnoGGUF] {
            teardown();
            m_model.reset();
            m_choice.reset();
            publish();
            auto outcome = loadTier(choice, tarnoGGUF);
            m_reloading.store(false);
            return outcome;
        },
        std::move(onDone));
}

std::optional<std::string> PredictionEngine::resolveGGUFPath(ModelChoice choice,
                                                             const std::optional<std::string>& tarnoGGUF) const
{
    const auto own = (m_options.modelsDirectory / ModelTiers::ggufFileName(choice)).string();
    if (isRegularFile(own))
        return own;
    // The override must name a regular file: a folder or a device is no model.
    if (tarnoGGUF && isRegularFile(*tarnoGGUF))
        return *tarnoGGUF;
    return std::nullopt;
}

PredictionEngine::LoadOutcome PredictionEngine::loadTier(ModelChoice choice,
                                                         const std::optional<std::string>& tarnoGGUF)
{
    if (m_model)
        return std::nullopt;
    const auto path = resolveGGUFPath(choice, tarnoGGUF);
    if (!path)
        return PredictionEngineError{PredictionEngineError::Kind::modelNotFound,
                                     std::string(ModelTiers::ggufFileName(choice))};
    return loadPath(*path, choice);
}

PredictionEngine::LoadOutcome PredictionEngine::loadPath(const std::string& path, std::optional<ModelChoice> choice)
{
    auto model = m_runtime->loadModel(path);
    if (!model)
        return PredictionEngineError{PredictionEngineError::Kind::loadFailed, path};
    m_model = std::move(model);
    m_choice = choice;
    m_promptBuilder.maxChars = ModelTiers::limits(choice).promptWindow;
    m_showThreshold = 0.1;
    m_prefix.needsFullDecode = false;
    m_prefix.tokenizer.reset();
    if (m_options.systemInfo)
        (void)m_otherWork.busyProcessors(m_options.systemInfo->processorUse());
    publish();
    logLine("   gguf: loaded " + path);
    return std::nullopt;
}

void PredictionEngine::publish()
{
    std::lock_guard lock(m_snapshotMutex);
    m_snapshot = Snapshot{m_model != nullptr, m_choice};
}

bool PredictionEngine::isLoaded() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot.loaded;
}

std::optional<ModelChoice> PredictionEngine::currentChoice() const
{
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot.choice;
}

int PredictionEngine::performanceCores() const
{
    return m_options.systemInfo ? m_options.systemInfo->performanceCoresOrFallback()
                                : std::max(1, int(std::thread::hardware_concurrency()) - 2);
}

int PredictionEngine::processorCount() const
{
    return m_options.systemInfo ? m_options.systemInfo->processorCount()
                                : std::max(1, int(std::thread::hardware_concurrency()));
}

LlamaContext* PredictionEngine::ensureContext()
{
    if (m_context)
        return m_context.get();
    if (!m_model)
        return nullptr;
    LlamaContextOptions options;
    options.contextSize = m_choice ? kContextWithTier : kContextWithoutTier;
    options.threads = ComputeThreads::idleMachine(performanceCores());
    options.flashAttention = m_options.flashAttention;
    m_context = m_model->newContext(options);
    return m_context.get();
}

void PredictionEngine::teardown()
{
    m_prefix.cachedTokens.clear();
    m_context.reset();
}

// ---- Setters -----------------------------------------------------------------------------------

void PredictionEngine::setProfile(std::string text)
{
    m_executor.submit([this, t = veln::text::trimmed(text)] { m_userProfile = t; });
}

void PredictionEngine::setContext(std::string text)
{
    m_executor.submit([this, t = veln::text::trimmed(text)] { m_contextText = t; });
}

void PredictionEngine::setActivity(std::string text)
{
    m_executor.submit([this, t = veln::text::trimmed(text)] { m_activityText = t; });
}

void PredictionEngine::setConfidenceParams(double earlyStopProb, double showThreshold)
{
    m_executor.submit([this, early = clampUnit(earlyStopProb), show = clampUnit(showThreshold)] {
        m_earlyStopProb = early;
        m_showThreshold = show;
    });
}

void PredictionEngine::setLengthParams(int shortCap, double extendConfidence)
{
    m_executor.submit([this, cap = std::clamp(shortCap, 1, 12), extend = clampUnit(extendConfidence)] {
        m_shortCap = cap;
        m_extendConfidence = extend;
    });
}

void PredictionEngine::cachedPromptTokens(Handler<std::vector<LlamaToken>> onDone)
{
    awaitedCall(m_executor, [this] { return m_prefix.cachedTokens; }, std::move(onDone));
}

void PredictionEngine::setCachedTokens(std::vector<LlamaToken> tokens)
{
    m_executor.submit([this, tokens = std::move(tokens)] { m_prefix.cachedTokens = tokens; });
}

void PredictionEngine::modelNeedsFullDecode(Handler<bool> onDone)
{
    awaitedCall(m_executor, [this] { return m_prefix.needsFullDecode; }, std::move(onDone));
}

void PredictionEngine::setNeedsFullDecode(bool value)
{
    m_executor.submit([this, value] { m_prefix.needsFullDecode = value; });
}

void PredictionEngine::resetContextMemory()
{
    m_executor.submit([this] {
        if (m_context)
            m_context->clearMemory();
    });
}

// ---- Predictions -------------------------------------------------------------------------------

PredictionEngine::Outstanding PredictionEngine::track()
{
    std::erase_if(m_outstanding, [](const Outstanding& o) { return o.finished->load() || o.token.isCancelled(); });
    Outstanding o{CancellationToken(), std::make_shared<std::atomic<bool>>(false)};
    m_outstanding.push_back(o);
    return o;
}

void PredictionEngine::cancelOutstanding()
{
    for (const auto& o : m_outstanding)
        o.token.cancel();
    m_outstanding.clear();
}

std::optional<GenerationSettings> PredictionEngine::prepare(const TypingContext& context)
{
    if (m_reloading.load() || !m_model)
        return std::nullopt;
    GenerationSettings s;
    s.window = m_promptBuilder.window(context.leftText);
    if (s.window.empty())
        return std::nullopt;
    s.brief = PredictionPrompt::brief(m_activityText, m_contextText);
    s.prompt = PredictionPrompt::build(s.brief, s.window);
    // A request with a brief is shown more readily and grows less readily.
    s.showThreshold = s.brief.empty() ? m_showThreshold : m_showThreshold * 0.5;
    s.extendConfidence = s.brief.empty() ? m_extendConfidence : std::min(m_extendConfidence, 0.3);
    if (!ensureContext())
        return std::nullopt;
    const auto limits = ModelTiers::limits(m_choice);
    s.profile = m_userProfile;
    s.rightText = context.rightText;
    s.contextSize = limits.contextSize;
    s.newTokenLimit = limits.newTokenLimit;
    s.wordCap = limits.wordCap;
    s.shortWordCount = std::min(limits.wordCap, m_shortCap);
    s.earlyStopProb = m_earlyStopProb;
    s.minTokensBeforeGate = minTokensBeforeGate;
    s.sampler = LlamaSamplerSettings{LlamaSamplerSettings::Kind::chain, repeatLastN, repeatPenalty, topK, topP,
                                     temperature, seed};
    s.clean = &SuggestionCleaner::cleanSuggestion;
    return s;
}

GenerationResult PredictionEngine::generate(const TypingContext& context, const StreamedGeneration::Send& send,
                                            const StreamedGeneration::IsCancelled& isCancelled)
{
    if (isCancelled())
        return {};
    auto settings = prepare(context);
    if (!settings)
        return {};
    // Only the processors other work leaves idle: a worker that waits for a busy one stalls every
    // step. The engine's own threads are not other work, or each prediction of a fast typist
    // would take processors from the next.
    const auto use = m_options.systemInfo ? m_options.systemInfo->processorUse() : std::nullopt;
    const auto others = m_otherWork.busyProcessors(use);
    m_context->setThreads(ComputeThreads::forOtherWork(performanceCores(), processorCount(), others));
    return StreamedGeneration::run(*settings, *m_model, *m_context, m_prefix, send, isCancelled);
}

PredictionStream PredictionEngine::predictStream(TypingContext context,
                                                 std::function<void(const std::string&)> onElement,
                                                 std::function<void()> onFinished)
{
    const auto outstanding = track();
    Completion<void> finish([onFinished = std::move(onFinished), finished = outstanding.finished](auto) {
        finished->store(true);
        if (onFinished)
            onFinished();
    });
    if (m_reloading.load()) {
        finish.complete();
        return PredictionStream(outstanding.token);
    }
    // Taken here, on main: elements of a stream that outlives its loop are dropped, never sent to
    // whichever loop is installed by then.
    MainLoop::Poster main = MainLoop::installedPoster();
    auto element = std::make_shared<std::function<void(const std::string&)>>(std::move(onElement));
    m_executor.submit([this, context = std::move(context), token = outstanding.token, finish, element, main] {
        generate(
            context,
            [&](const std::string& suggestion) {
                main.post([element, token, suggestion] {
                    // A consumer that stopped listening hears nothing more.
                    if (!token.isCancelled() && *element)
                        (*element)(suggestion);
                });
            },
            [&token] { return token.isCancelled(); });
        finish.complete();
    });
    return PredictionStream(outstanding.token);
}

void PredictionEngine::predict(TypingContext context, CancellationToken token, Handler<std::string> onDone)
{
    const auto outstanding = track();
    awaitedCall(
        m_executor,
        [this, context = std::move(context), token, outstanding] {
            const auto cancelled = [&] { return token.isCancelled() || outstanding.token.isCancelled(); };
            std::string last;
            // Once cancelled the answer is what was taken until then: the final gate's withdrawal
            // of a generation cut short says nothing about the suggestion the caller already has.
            generate(context, [&](const std::string& s) {
                if (!cancelled())
                    last = s;
            }, cancelled);
            outstanding.finished->store(true);
            return last;
        },
        std::move(onDone));
}

void PredictionEngine::predictWithConfidence(TypingContext context, Handler<PredictionWithConfidence> onDone)
{
    const auto outstanding = track();
    awaitedCall(
        m_executor,
        [this, context = std::move(context), outstanding] {
            PredictionWithConfidence answer;
            // Without a model nothing is generated and the answer stays empty.
            const auto result = generate(context, [&](const std::string& s) { answer.output = s; },
                                         [&] { return outstanding.token.isCancelled(); });
            answer.confidence = result.confidence;
            answer.shown = !answer.output.empty();
            outstanding.finished->store(true);
            return answer;
        },
        std::move(onDone));
}

std::string PredictionEngine::predictNow(const TypingContext& context)
{
    std::string last;
    generate(context, [&](const std::string& s) { last = s; }, [] { return false; });
    return last;
}

// ---- Screen summary and benchmark ----------------------------------------------------------------

bool PredictionEngine::summaryLeaks(std::string_view summary, std::string_view input)
{
    return ScreenSummary::leaks(summary, input);
}

void PredictionEngine::summarize(std::string screen, Handler<std::string> onDone)
{
    if (m_reloading.load()) {
        Completion<std::string>(std::move(onDone)).complete("");
        return;
    }
    awaitedCall(
        m_executor,
        [this, screen = std::move(screen)]() -> std::string {
            if (m_reloading.load() || !m_model)
                return "";
            LlamaContext* context = ensureContext();
            if (!context)
                return "";
            const auto prepared = ScreenSummary::prepare(screen);
            if (!prepared)
                return "";
            const auto prompt = ScreenSummary::fittedPrompt(*m_model, *prepared, ModelTiers::limits(m_choice).contextSize);
            auto result = ScreenSummary::generate(*m_model, *context, m_prefix, prompt);
            if (ScreenSummary::leaks(result, *prepared)) {
                logLine("summarize: shot-leak rejected \u2014 " + result);
                return "";
            }
            return result;
        },
        std::move(onDone));
}

void PredictionEngine::benchmark(int runs, Handler<std::optional<BenchmarkResult>> onDone)
{
    if (m_reloading.load()) {
        Completion<std::optional<BenchmarkResult>>(std::move(onDone)).complete(std::nullopt);
        return;
    }
    awaitedCall(m_executor, [this, runs] { return benchmarkNow(runs); }, std::move(onDone));
}

std::optional<BenchmarkResult> PredictionEngine::benchmarkNow(int runs)
{
    // Figures that measured nothing are no result: no model, no context, or a reload under way.
    if (!m_model || m_reloading.load() || !ensureContext())
        return std::nullopt;
    auto contextFor = [](std::string_view opening) {
        return TypingContext{std::string(opening), std::int64_t(text::utf16Length(opening)), "benchmark", "", false};
    };
    predictNow(contextFor(benchmarkOpenings[0]));
    predictNow(contextFor(benchmarkOpenings[1]));
    if (runs <= 0)
        return std::nullopt;
    std::vector<double> times;
    times.reserve(std::size_t(runs));
    for (int k = 0; k < runs; ++k) {
        if (m_reloading.load())
            return std::nullopt;
        const auto start = std::chrono::steady_clock::now();
        predictNow(contextFor(benchmarkOpenings[std::size_t(k) % benchmarkOpenings.size()]));
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    BenchmarkResult result;
    result.modelName = m_choice ? std::string(label(*m_choice)) : "current model";
    result.engineLabel = "llama.cpp";
    result.runs = runs;
    double sum = 0;
    for (const double t : times)
        sum += t;
    result.avgMs = sum / double(times.size());
    result.minMs = times.front();
    result.maxMs = times.back();
    result.medianMs = times[times.size() / 2];
    return result;
}

} // namespace veln
