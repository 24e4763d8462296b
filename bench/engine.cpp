// Timings of the llama.cpp engine on the tiny models the build writes: model load, prompt decode,
// prefix reuse against a cold decode, the engine's full prediction against a bare llama.cpp loop,
// and how many tokens a cancelled generation still takes. Each comparison runs single-threaded and
// with the engine's own thread count. The last two lines printed are the two ratios.
#include "base/MainLoop.h"
#include "platform/linux/ProcSystemInfo.h"
#include "prediction/LlamaCpp.h"
#include "prediction/LlamaLog.h"
#include "prediction/PredictionEngine.h"
#include "prediction/StreamedGeneration.h"
#include "support/TinyModels.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <llama.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace veln;
using Clock = std::chrono::steady_clock;

int engineThreads()
{
    return std::clamp(linux_platform::ProcSystemInfo().performanceCoresOrFallback(), 1, 8);
}

// About 1,500 tokens of ordinary prose.
std::string longPrompt(const LlamaModel& model)
{
    std::string text;
    while (model.tokenize(text, true).size() < 1500)
        text += "I wanted to follow up on our call about the quarterly numbers and the plan for next week. ";
    return text;
}

GenerationSettings promptOnly(std::string prompt)
{
    GenerationSettings s;
    s.prompt = std::move(prompt);
    s.contextSize = 2048;
    s.newTokenLimit = 0; // the token loop does not run: the prompt decode alone is timed
    return s;
}

struct Fixture {
    explicit Fixture(int threads, const char* path = TinyModels::kRandomPath, std::uint32_t contextSize = 2048)
    {
        model = runtime.loadModel(path);
        if (model)
            context = model->newContext({contextSize, threads, FlashAttention::enabled});
    }
    LlamaCpp runtime;
    std::unique_ptr<LlamaModel> model;
    std::unique_ptr<LlamaContext> context;
    PrefixCache cache;
};

double decodeMs(Fixture& f, const GenerationSettings& s, int* decoded = nullptr)
{
    const auto start = Clock::now();
    const auto result = StreamedGeneration::run(
        s, *f.model, *f.context, f.cache, [](const std::string&) {}, [] { return false; });
    if (decoded)
        *decoded = result.promptTokensDecoded;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// llama.cpp's OpenMP build keeps one worker team per thread that computes, and once the teams
// together outnumber the cores every team stops spinning between graphs, which makes each of them
// several times slower. A threaded benchmark therefore runs on a thread of its own, whose team ends
// with it, so the engine's worker is the only team left when the engine is measured (as in the app).
template <typename Body>
void onOwnThread(Body body)
{
    std::thread(body).join();
}

void BM_LoadRandomModel(benchmark::State& state)
{
    LlamaCpp runtime;
    for (auto _ : state) {
        if (!runtime.loadModel(TinyModels::kRandomPath))
            state.SkipWithError("cannot load the tiny model");
    }
}
BENCHMARK(BM_LoadRandomModel)->Unit(benchmark::kMillisecond);

void BM_ColdPromptDecode1500(benchmark::State& state)
{
    onOwnThread([&] {
        Fixture f(int(state.range(0)));
        if (!f.context)
            return state.SkipWithError("no context");
        const auto s = promptOnly(longPrompt(*f.model));
        int decoded = 0;
        for (auto _ : state) {
            f.cache = {};
            f.context->clearMemory();
            state.SetIterationTime(decodeMs(f, s, &decoded) / 1000);
        }
        state.counters["decoded_tokens"] = decoded;
    });
}
BENCHMARK(BM_ColdPromptDecode1500)->Arg(1)->Arg(engineThreads())->UseManualTime()->Unit(benchmark::kMillisecond);

// One more character typed after a prediction on the 1,500-token prompt.
void BM_PrefixReuseOneMoreCharacter(benchmark::State& state)
{
    onOwnThread([&] {
        Fixture f(int(state.range(0)));
        if (!f.context)
            return state.SkipWithError("no context");
        const auto prompt = longPrompt(*f.model);
        const auto before = promptOnly(prompt + "Tha");
        const auto after = promptOnly(prompt + "Than");
        int decoded = 0;
        for (auto _ : state) {
            decodeMs(f, before);
            state.SetIterationTime(decodeMs(f, after, &decoded) / 1000);
        }
        state.counters["decoded_tokens"] = decoded;
    });
}
BENCHMARK(BM_PrefixReuseOneMoreCharacter)->Arg(1)->Arg(engineThreads())->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- Engine against a bare loop -----------------------------------------------------------------

const std::string kOverheadPrompt = "Hi Sam, it was good to catch up today. Thanks again for the";
// The engine's context size for a model loaded by path, without a tier.
constexpr std::uint32_t kEngineContextByPath = 1024;

// The tokens the engine takes for the overhead prompt: the deterministic model's continuation up to
// the end of its sentence, where the engine stops without decoding the last one.
constexpr int kEngineTokensTaken = 5;

// The engine's work for one prediction, done by hand: the prompt tokenized, its last token decoded
// again on the kept prefix, then the same tokens sampled with the same chain, each decoded but the
// last.
double bareLoopMs(Fixture& f)
{
    const auto start = Clock::now();
    const auto prompt = f.model->tokenize(kOverheadPrompt, true);
    LlamaSamplerSettings settings;
    auto sampler = f.context->newSampler(settings);
    f.context->trimSequence(LlamaPos(prompt.size() - 1));
    f.context->decode(std::span(prompt).subspan(prompt.size() - 1), LlamaPos(prompt.size() - 1));
    std::string text;
    for (int i = 0; i < kEngineTokensTaken; ++i) {
        const LlamaToken t = sampler->sample();
        text += f.model->piece(t);
        if (i + 1 < kEngineTokensTaken)
            f.context->decode(std::span(&t, 1), LlamaPos(prompt.size()) + i);
    }
    f.context->synchronize();
    benchmark::DoNotOptimize(text);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::unique_ptr<PredictionEngine> deterministicEngine(MainLoop& loop, int threads)
{
    PredictionEngine::Options options;
    options.modelsDirectory = "/nonexistent";
    struct FixedCores final : SystemInfo {
        explicit FixedCores(int n) : cores(n) {}
        std::uint64_t physicalMemoryBytes() const override { return 0; }
        std::optional<std::uint64_t> availableMemoryBytes() const override { return std::nullopt; }
        std::string cpuBrand() const override { return ""; }
        int processorCount() const override { return cores; }
        std::optional<int> performanceCoreCount() const override { return cores; }
        int cores;
    };
    options.systemInfo = std::make_shared<FixedCores>(threads);
    auto engine = std::make_unique<PredictionEngine>(nullptr, options);
    bool loaded = false;
    engine->loadGGUF(TinyModels::kDeterministicPath, [&](auto outcome) { loaded = outcome.ok() && !outcome.value(); });
    loop.runUntil([&] { return loaded; }, Millis(30000));
    return loaded ? std::move(engine) : nullptr;
}

std::string enginePrediction(PredictionEngine& engine, MainLoop& loop)
{
    std::string answer;
    bool done = false;
    engine.predict(TypingContext{kOverheadPrompt, 0, "bench", "", false}, CancellationToken(), [&](auto outcome) {
        answer = outcome.ok() ? outcome.value() : "";
        done = true;
    });
    loop.runUntil([&] { return done; }, Millis(30000));
    return answer;
}

// An awaited call that does nothing on the engine's thread: the hop there and back alone.
double engineRoundTripMs(PredictionEngine& engine, MainLoop& loop)
{
    const auto start = Clock::now();
    bool done = false;
    engine.modelNeedsFullDecode([&](auto) { done = true; });
    loop.runUntil([&] { return done; }, Millis(30000));
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double enginePredictionMs(PredictionEngine& engine, MainLoop& loop)
{
    const auto start = Clock::now();
    bool done = false;
    engine.predict(TypingContext{kOverheadPrompt, 0, "bench", "", false}, CancellationToken(),
                   [&](auto) { done = true; });
    loop.runUntil([&] { return done; }, Millis(30000));
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_BareLoopPrediction(benchmark::State& state)
{
    onOwnThread([&] {
        Fixture f(int(state.range(0)), TinyModels::kDeterministicPath, kEngineContextByPath);
        if (!f.context)
            return state.SkipWithError("no context");
        f.context->decode(f.model->tokenize(kOverheadPrompt, true), 0);
        for (auto _ : state)
            state.SetIterationTime(bareLoopMs(f) / 1000);
    });
}
BENCHMARK(BM_BareLoopPrediction)->Arg(1)->Arg(engineThreads())->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EnginePrediction(benchmark::State& state)
{
    MainLoop loop;
    MainLoop* previous = MainLoop::installed();
    MainLoop::install(&loop);
    auto engine = deterministicEngine(loop, int(state.range(0)));
    if (!engine) {
        MainLoop::install(previous);
        return state.SkipWithError("cannot load the deterministic model");
    }
    enginePredictionMs(*engine, loop);
    for (auto _ : state)
        state.SetIterationTime(enginePredictionMs(*engine, loop) / 1000);
    engine.reset();
    loop.runPending();
    MainLoop::install(previous);
}
BENCHMARK(BM_EnginePrediction)->Arg(1)->Arg(engineThreads())->UseManualTime()->Unit(benchmark::kMicrosecond);

// Tokens the loop still takes after the consumer cancelled (the goal is none).
void BM_CancelledGeneration(benchmark::State& state)
{
    Fixture f(1);
    if (!f.context)
        return state.SkipWithError("no context");
    GenerationSettings s;
    s.prompt = kOverheadPrompt;
    s.contextSize = 2048;
    s.earlyStopProb = 0;
    s.showThreshold = 0;
    s.extendConfidence = 0;
    int extra = 0;
    for (auto _ : state) {
        f.cache = {};
        f.context->clearMemory();
        bool cancelled = false;
        int takenAtCancel = 0;
        int sends = 0;
        const auto result = StreamedGeneration::run(
            s, *f.model, *f.context, f.cache,
            [&](const std::string&) {
                if (++sends == 1) {
                    cancelled = true;
                    takenAtCancel = 2;
                }
            },
            [&] { return cancelled; });
        extra = std::max(extra, result.tokensTaken - takenAtCancel);
    }
    state.counters["tokens_after_cancel"] = extra;
}
BENCHMARK(BM_CancelledGeneration)->Unit(benchmark::kMillisecond);

void pinToOneCore()
{
    const int core = sched_getcpu();
    if (core < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::perror("sched_setaffinity");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    LlamaLog::setVerbosity(LlamaLog::Verbosity::quiet);
    LlamaCpp::initialiseBackend();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The two headline ratios, single-threaded, from medians of their own runs. Everything from here
    // on runs on one core (the engine's worker inherits the pinning), so the bare loop and the
    // engine cannot land on cores of different speed, which otherwise decides the ratio.
    pinToOneCore();
    double prefixRatio = 0;
    double overheadRatio = 0;
    {
        Fixture f(1);
        const auto prompt = longPrompt(*f.model);
        std::vector<double> cold, warm;
        for (int i = 0; i < 15; ++i) {
            f.cache = {};
            f.context->clearMemory();
            cold.push_back(decodeMs(f, promptOnly(prompt + "Tha")));
            warm.push_back(decodeMs(f, promptOnly(prompt + "Than")));
        }
        prefixRatio = median(warm) / median(cold);
        std::printf("1,500-token prompt, median of %zu: cold decode %.3f ms, one more character %.3f ms\n",
                    cold.size(), median(cold), median(warm));
    }
    {
        MainLoop loop;
        MainLoop::install(&loop);
        auto engine = deterministicEngine(loop, 1);
        Fixture f(1, TinyModels::kDeterministicPath, kEngineContextByPath);
        f.context->decode(f.model->tokenize(kOverheadPrompt, true), 0);
        std::vector<double> bare, viaEngine, roundTrips;
        const auto taken = f.model->tokenize(enginePrediction(*engine, loop), false).size();
        if (taken != std::size_t(kEngineTokensTaken)) {
            std::fprintf(stderr, "the engine took %zu tokens, the bare loop takes %d\n", taken, kEngineTokensTaken);
            return 1;
        }
        // Blocks rather than strict alternation, so neither side always starts on the caches the
        // other one just filled.
        for (int round = 0; round < 5; ++round) {
            for (int i = 0; i < 40; ++i)
                bare.push_back(bareLoopMs(f));
            for (int i = 0; i < 40; ++i)
                viaEngine.push_back(enginePredictionMs(*engine, loop));
            for (int i = 0; i < 40; ++i)
                roundTrips.push_back(engineRoundTripMs(*engine, loop));
        }
        overheadRatio = median(viaEngine) / median(bare);
        std::printf("one prediction, median of %zu: bare loop %.3f ms, engine %.3f ms, of which the hop to the "
                    "engine's thread and back %.3f ms\n",
                    bare.size(), median(bare), median(viaEngine), median(roundTrips));
        engine.reset();
        loop.runPending();
        MainLoop::install(nullptr);
    }
    std::printf("prefix_reuse_ratio=%.4f\nengine_overhead_ratio=%.4f\n", prefixRatio, overheadRatio);
    return 0;
}
