// One prediction as the engine makes it while the user types: a ~200-token prompt already decoded,
// a few new tokens on top, then up to 8 generated tokens; per thread count (0: the engine's policy
// for the load at the time), on the tiny deterministic model and on the real-shape 0.75 B model
// when it is in the cache (`--skip_real_shape` leaves it out). Run it on an idle machine and with
// busy loops on the same cores: the gap between the two is what the thread policy keeps small.
#include "base/Environment.h"
#include "prediction/ComputeThreads.h"
#include "prediction/LlamaCpp.h"
#include "prediction/LlamaLog.h"
#include "prediction/StreamedGeneration.h"
#include "support/TinyModels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace veln;
using Clock = std::chrono::steady_clock;

std::string g_realShape;

std::string prompt200(const LlamaModel& model)
{
    std::string text;
    while (model.tokenize(text, true).size() < 200)
        text += "I wanted to follow up on our call about the quarterly numbers and the plan for next week. ";
    return text;
}

GenerationSettings settings(std::string prompt)
{
    GenerationSettings s;
    s.prompt = std::move(prompt);
    s.contextSize = 1024;
    s.newTokenLimit = 8;
    s.wordCap = 100;
    s.showThreshold = 0;
    s.extendConfidence = 0;
    s.earlyStopProb = 0;
    s.minTokensBeforeGate = 8;
    return s;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void predict(benchmark::State& state, const char* path)
{
    // Its own thread, so that the OpenMP team of the thread that computes ends with the case.
    std::thread([&] {
        LlamaCpp runtime;
        auto model = runtime.loadModel(path);
        if (!model)
            return state.SkipWithError("cannot load the model");
        // 0: the engine's policy, the idle-machine count lowered to the cores the load leaves free.
        const bool policy = state.range(0) == 0;
        const int cores = std::max(1, int(std::thread::hardware_concurrency()) - 2);
        const int processors = std::max(1, int(std::thread::hardware_concurrency()));
        const int threads = policy ? ComputeThreads::idleMachine(cores) : int(state.range(0));
        auto context = model->newContext({1024, threads, FlashAttention::enabled});
        if (!context)
            return state.SkipWithError("no context");
        PrefixCache cache;
        const auto base = prompt200(*model);
        const auto before = settings(base + "Tha");
        const auto after = settings(base + "Thanks for the note");
        std::vector<double> times;
        int taken = 0;
        for (auto _ : state) {
            auto warm = before;
            warm.newTokenLimit = 0;
            StreamedGeneration::run(warm, *model, *context, cache, [](const std::string&) {}, [] { return false; });
            if (policy)
                context->setThreads(ComputeThreads::forLoad(cores, processors, ComputeThreads::loadAverage()));
            const auto start = Clock::now();
            const auto result = StreamedGeneration::run(
                after, *model, *context, cache, [](const std::string&) {}, [] { return false; });
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            taken = result.tokensTaken;
            times.push_back(ms);
            state.SetIterationTime(ms / 1000);
        }
        state.counters["p50_ms"] = percentile(times, 0.5);
        state.counters["p99_ms"] = percentile(times, 0.99);
        state.counters["tokens"] = taken;
    }).join();
}

void BM_PredictTiny(benchmark::State& state) { predict(state, TinyModels::kDeterministicPath); }
BENCHMARK(BM_PredictTiny)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PredictRealShape(benchmark::State& state)
{
    if (g_realShape.empty())
        return state.SkipWithError("no real-shape model in the cache");
    predict(state, g_realShape.c_str());
}
BENCHMARK(BM_PredictRealShape)->Arg(0)->Arg(1)->Arg(2)->Arg(4)->Arg(6)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

std::string realShapePath()
{
    std::filesystem::path root;
    if (const auto own = Environment::value("VELN_CACHE"); own && !own->empty())
        root = *own;
    else if (const auto xdg = Environment::value("XDG_CACHE_HOME"); xdg && !xdg->empty())
        root = std::filesystem::path(*xdg) / "veln";
    else
        root = std::filesystem::path(Environment::value("HOME").value_or("/tmp")) / ".cache" / "veln";
    const auto path = root / "models" / "real-shape-qwen3-0.75b-v1.gguf";
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) ? path.string() : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    LlamaLog::setVerbosity(LlamaLog::Verbosity::quiet);
    LlamaCpp::initialiseBackend();
    bool skip = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--skip_real_shape") == 0) {
            skip = true;
            std::copy(argv + i + 1, argv + argc, argv + i);
            --argc;
            break;
        }
    }
    if (!skip)
        g_realShape = realShapePath();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
