// Timings of the llama.cpp engine on the tiny models the build writes: model load, prompt decode,
// prefix reuse against a cold decode, the engine's full prediction against a bare llama.cpp loop,
// and how many tokens a cancelled generation still takes. Each comparison runs single-threaded and
// with the engine's own thread count. The two headline ratios are then measured again on a model
// of a real small tier's shape (full vocabulary, 0.75 B parameters), written once into the cache
// outside the checkout; `--skip_real_shape` leaves that out. The last lines printed are the ratios.
#include "ModelWriter.h"
#include "PinnedCore.h"
#include "base/Environment.h"
#include "base/MainLoop.h"
#include "platform/linux/ProcSystemInfo.h"
#include "prediction/LlamaCpp.h"
#include "prediction/LlamaLog.h"
#include "prediction/PredictionEngine.h"
#include "prediction/StreamedGeneration.h"
#include "support/TinyModels.h"


#include <benchmark/benchmark.h>
#include <llama.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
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
double bareLoopMs(Fixture& f, int tokensTaken = kEngineTokensTaken)
{
    const auto start = Clock::now();
    const auto prompt = f.model->tokenize(kOverheadPrompt, true);
    LlamaSamplerSettings settings;
    auto sampler = f.context->newSampler(settings);
    f.context->trimSequence(LlamaPos(prompt.size() - 1));
    f.context->decode(std::span(prompt).subspan(prompt.size() - 1), LlamaPos(prompt.size() - 1));
    std::string text;
    for (int i = 0; i < tokensTaken; ++i) {
        const LlamaToken t = sampler->sample();
        text += f.model->piece(t);
        if (i + 1 < tokensTaken)
            f.context->decode(std::span(&t, 1), LlamaPos(prompt.size()) + i);
    }
    f.context->synchronize();
    benchmark::DoNotOptimize(text);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Hands the engine a model that is already loaded, so that the engine and the bare loop compute
// with the very same weights in memory: two copies can sit in memory of different speed (huge
// pages or not), which a model of real size turns into a difference of several percent.
class SharedModelRuntime final : public LlamaRuntime {
public:
    explicit SharedModelRuntime(LlamaModel& model) : m_model(model) {}

    std::unique_ptr<LlamaModel> loadModel(const std::string&, const LoadProgress& = nullptr) override
    {
        return std::make_unique<Shared>(m_model);
    }

private:
    struct Shared final : LlamaModel {
        explicit Shared(LlamaModel& m) : model(m) {}
        std::vector<LlamaToken> tokenize(std::string_view text, bool addSpecial) const override
        {
            return model.tokenize(text, addSpecial);
        }
        std::string piece(LlamaToken token) const override { return model.piece(token); }
        bool isEndOfGeneration(LlamaToken token) const override { return model.isEndOfGeneration(token); }
        bool tokensBreakAtWordSpaces() const override { return model.tokensBreakAtWordSpaces(); }
        std::int32_t vocabularySize() const override { return model.vocabularySize(); }
        std::unique_ptr<LlamaContext> newContext(const LlamaContextOptions& options) override
        {
            return model.newContext(options);
        }
        LlamaModel& model;
    };
    LlamaModel& m_model;
};

std::unique_ptr<PredictionEngine> deterministicEngine(MainLoop& loop, int threads,
                                                      const char* path = TinyModels::kDeterministicPath,
                                                      LlamaModel* shared = nullptr)
{
    PredictionEngine::Options options;
    options.modelsDirectory = "/nonexistent";
    struct FixedCores final : SystemInfo {
        explicit FixedCores(int n) : cores(n) {}
        std::uint64_t physicalMemoryBytes() const override { return 0; }
        std::optional<std::uint64_t> availableMemoryBytes() const override { return std::nullopt; }
        std::string cpuBrand() const override { return ""; }
        int processorCount() const override { return cores; }
        bool hasSystemInlinePrediction() const override { return false; }
        bool grantsAccessByName() const override { return false; }
        KeyNotation keyNotation() const override { return KeyNotation::names; }
        DesktopChoice::Desktop desktop() const override { return DesktopChoice::Desktop::simulated; }
        std::optional<int> performanceCoreCount() const override { return cores; }
        int cores;
    };
    options.systemInfo = std::make_shared<FixedCores>(threads);
    auto engine = std::make_unique<PredictionEngine>(
        shared ? std::make_unique<SharedModelRuntime>(*shared) : std::unique_ptr<LlamaRuntime>(), options);
    bool loaded = false;
    engine->loadGGUF(path, [&](auto outcome) { loaded = outcome.ok() && !outcome.value(); });
    loop.runUntil([&] { return loaded; }, Millis(120000));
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

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct PrefixFigures {
    std::size_t runs = 0;
    double coldMs = 0;
    double warmMs = 0;
    double ratio() const { return warmMs / coldMs; }
};

// One more character typed after a prediction on a 1,500-token prompt, against a cold decode.
std::optional<PrefixFigures> measurePrefixReuse(const char* path, int runs)
{
    Fixture f(1, path);
    if (!f.context)
        return std::nullopt;
    const auto prompt = longPrompt(*f.model);
    std::vector<double> cold, warm;
    for (int i = 0; i < runs; ++i) {
        f.cache = {};
        f.context->clearMemory();
        cold.push_back(decodeMs(f, promptOnly(prompt + "Tha")));
        warm.push_back(decodeMs(f, promptOnly(prompt + "Than")));
    }
    return PrefixFigures{cold.size(), median(cold), median(warm)};
}

struct OverheadFigures {
    std::size_t runs = 0;
    double bareMs = 0;
    double engineMs = 0;
    double hopMs = 0;
    double ratio() const { return engineMs / bareMs; }
};

// The engine's full prediction on a deterministic model against a bare loop doing the same tokens,
// in `rounds` blocks of `perBlock` runs each.
std::optional<OverheadFigures> measureOverhead(const char* path, int rounds, int perBlock)
{
    MainLoop loop;
    MainLoop::install(&loop);
    std::optional<OverheadFigures> figures;
    Fixture f(1, path, kEngineContextByPath);
    auto engine = f.model ? deterministicEngine(loop, 1, path, f.model.get()) : nullptr;
    if (engine && f.context && f.context->decode(f.model->tokenize(kOverheadPrompt, true), 0)) {
        const auto taken = int(f.model->tokenize(enginePrediction(*engine, loop), false).size());
        if (taken == kEngineTokensTaken) {
            std::vector<double> bare, viaEngine, roundTrips;
            // Blocks rather than strict alternation, so neither side always starts on the caches the
            // other one just filled.
            for (int round = 0; round < rounds; ++round) {
                for (int i = 0; i < perBlock; ++i)
                    bare.push_back(bareLoopMs(f, taken));
                for (int i = 0; i < perBlock; ++i)
                    viaEngine.push_back(enginePredictionMs(*engine, loop));
                for (int i = 0; i < perBlock; ++i)
                    roundTrips.push_back(engineRoundTripMs(*engine, loop));
            }
            figures = OverheadFigures{bare.size(), median(bare), median(viaEngine), median(roundTrips)};
        } else {
            std::fprintf(stderr, "%s: the engine took %d tokens, the bare loop takes %d\n", path, taken,
                         kEngineTokensTaken);
        }
    }
    engine.reset();
    loop.runPending();
    MainLoop::install(nullptr);
    return figures;
}

// Where the real-shape model is kept: the per-machine cache scripts/bootstrap uses.
std::filesystem::path realShapeModelPath()
{
    std::filesystem::path root;
    if (const auto own = Environment::value("VELN_CACHE"); own && !own->empty())
        root = *own;
    else if (const auto xdg = Environment::value("XDG_CACHE_HOME"); xdg && !xdg->empty())
        root = std::filesystem::path(*xdg) / "veln";
    else
        root = std::filesystem::path(Environment::value("HOME").value_or("/tmp")) / ".cache" / "veln";
    // The name carries the writer's version: a changed writer never reuses an older file.
    return root / "models" / "real-shape-qwen3-0.75b-v1.gguf";
}

std::optional<std::filesystem::path> realShapeModel()
{
    const auto path = realShapeModelPath();
    std::error_code error;
    if (std::filesystem::is_regular_file(path, error))
        return path;
    std::printf("writing the real-shape model (about 800 MB, once) to %s\n", path.c_str());
    std::fflush(stdout);
    try {
        ModelWriter::writeRealShapeModel(path, VELN_QWEN_VOCAB);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write the real-shape model: %s\n", e.what());
        return std::nullopt;
    }
    return path;
}

bool takeFlag(int& argc, char** argv, const char* flag)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            for (int k = i; k + 1 < argc; ++k)
                argv[k] = argv[k + 1];
            --argc;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    LlamaLog::setVerbosity(LlamaLog::Verbosity::quiet);
    LlamaCpp::initialiseBackend();
    const bool skipRealShape = takeFlag(argc, argv, "--skip_real_shape");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The headline ratios, single-threaded, from medians of their own runs. Everything from here on
    // runs on one core (the engine's worker inherits the pinning), so the bare loop and the engine
    // cannot land on cores of different speed, which otherwise decides the ratio.
    bench::pinToOneCore();
    const auto prefix = measurePrefixReuse(TinyModels::kRandomPath, 15);
    const auto overhead = measureOverhead(TinyModels::kDeterministicPath, 5, 40);
    if (!prefix || !overhead)
        return 1;
    std::printf("1,500-token prompt, median of %zu: cold decode %.3f ms, one more character %.3f ms\n", prefix->runs,
                prefix->coldMs, prefix->warmMs);
    std::printf("one prediction, median of %zu: bare loop %.3f ms, engine %.3f ms, of which the hop to the "
                "engine's thread and back %.3f ms\n",
                overhead->runs, overhead->bareMs, overhead->engineMs, overhead->hopMs);

    std::optional<PrefixFigures> realPrefix;
    std::optional<OverheadFigures> realOverhead;
    if (!skipRealShape) {
        // A 0.75 B model decodes a 1,500-token prompt in seconds on one core: fewer runs.
        if (const auto path = realShapeModel()) {
            realPrefix = measurePrefixReuse(path->c_str(), 3);
            realOverhead = measureOverhead(path->c_str(), 3, 10);
        }
        if (!realPrefix || !realOverhead)
            return 1;
        std::printf("real shape, 1,500-token prompt, median of %zu: cold decode %.3f ms, one more character %.3f ms\n",
                    realPrefix->runs, realPrefix->coldMs, realPrefix->warmMs);
        std::printf("real shape, one prediction, median of %zu: bare loop %.3f ms, engine %.3f ms, of which the hop "
                    "to the engine's thread and back %.3f ms\n",
                    realOverhead->runs, realOverhead->bareMs, realOverhead->engineMs, realOverhead->hopMs);
    }
    std::printf("prefix_reuse_ratio=%.4f\nengine_overhead_ratio=%.4f\n", prefix->ratio(), overhead->ratio());
    if (realPrefix && realOverhead)
        std::printf("prefix_reuse_ratio_real=%.4f\nengine_overhead_ratio_real=%.4f\n", realPrefix->ratio(),
                    realOverhead->ratio());
    return 0;
}
