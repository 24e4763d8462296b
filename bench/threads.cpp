// One prediction as the engine makes it while the user types: a ~200-token prompt already decoded,
// a few new tokens on top, then up to 8 generated tokens; with the engine's thread policy (decided
// before each prediction from the processors other work keeps busy) and with fixed thread counts,
// on the tiny deterministic model and on the real-shape 0.75 B model when it is in the cache
// (`--skip_real_shape` leaves it out). The settings take turns, one prediction each per round, so
// that a machine shared with other work treats them alike. `--busy_loops=N` starts N processes
// that spin for as long as the benchmark runs. Each model reports every setting's p50 and p99,
// the threads the policy chose (mean) and the one-minute load at its end.
#include "base/Environment.h"
#include "platform/linux/ProcSystemInfo.h"
#include "prediction/ComputeThreads.h"
#include "prediction/LlamaCpp.h"
#include "prediction/LlamaLog.h"
#include "prediction/OtherWork.h"
#include "prediction/StreamedGeneration.h"
#include "support/TinyModels.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The settings timed in each round: 0 is the engine's policy, the others fixed thread counts of a
// bare llama.cpp context.
constexpr int kSettings[] = {0, 1, 2, 3, 4, 6, 8};
// A prediction still running after this is stopped and its setting left out of later rounds: on
// a busy machine too many threads can take minutes over one (its figures then start at this).
constexpr std::chrono::seconds kStall{5};

void predict(benchmark::State& state, const char* path)
{
    // Its own thread, so that the OpenMP team of the thread that computes ends with the case.
    std::thread([&] {
        LlamaCpp runtime;
        auto model = runtime.loadModel(path);
        if (!model)
            return state.SkipWithError("cannot load the model");
        // The policy reads the machine as the engine does: the idle-machine count lowered to the
        // processors other work leaves free, from a first reading at the load.
        const linux_platform::ProcSystemInfo system;
        const int cores = system.performanceCoresOrFallback();
        const int processors = system.processorCount();
        OtherWork others;
        (void)others.busyProcessors(system.processorUse());
        auto context = model->newContext({1024, ComputeThreads::idleMachine(cores), FlashAttention::enabled});
        if (!context)
            return state.SkipWithError("no context");
        PrefixCache cache;
        const auto base = prompt200(*model);
        const auto before = settings(base + "Tha");
        const auto after = settings(base + "Thanks for the note");
        constexpr std::size_t count = std::size(kSettings);
        std::vector<std::vector<double>> times(count);
        std::vector<bool> stalled(count, false);
        double chosen = 0;
        int taken = 0;
        std::size_t round = 0;
        for (auto _ : state) {
            // Every setting once a round, each round starting one further on: all of them meet the
            // same machine, whatever the rest of it does meanwhile.
            double policyMs = 0;
            for (std::size_t k = 0; k < count; ++k) {
                const std::size_t i = (round + k) % count;
                if (stalled[i])
                    continue;
                auto warm = before;
                warm.newTokenLimit = 0;
                StreamedGeneration::run(warm, *model, *context, cache, [](const std::string&) {}, [] { return false; });
                const auto start = Clock::now();
                int threads = kSettings[i];
                if (threads == 0) {
                    threads = ComputeThreads::forOtherWork(cores, processors, others.busyProcessors(system.processorUse()));
                    chosen += threads;
                }
                context->setThreads(threads);
                const auto result = StreamedGeneration::run(
                    after, *model, *context, cache, [](const std::string&) {},
                    [&] { return Clock::now() - start > kStall; });
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (Clock::now() - start > kStall) {
                    stalled[i] = true;
                    ms = std::max(ms, std::chrono::duration<double, std::milli>(kStall).count());
                    // The cache may hold a prediction cut short: the next one starts cold.
                    cache = {};
                    context->clearMemory();
                }
                taken = result.tokensTaken;
                times[i].push_back(ms);
                if (kSettings[i] == 0)
                    policyMs = ms;
            }
            state.SetIterationTime(policyMs / 1000);
            ++round;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const std::string name = kSettings[i] == 0 ? std::string("policy") : "t" + std::to_string(kSettings[i]);
            state.counters[name + "_p50_ms"] = percentile(times[i], 0.5);
            state.counters[name + "_p99_ms"] = percentile(times[i], 0.99);
            state.counters[name + "_stalled"] = stalled[i] ? 1 : 0;
            state.counters[name + "_runs"] = double(times[i].size());
        }
        state.counters["policy_threads"] = chosen / double(std::max<std::size_t>(round, 1));
        state.counters["tokens"] = taken;
        double load = 0;
        if (getloadavg(&load, 1) == 1)
            state.counters["load"] = load;
    }).join();
}

void BM_PredictTiny(benchmark::State& state) { predict(state, TinyModels::kDeterministicPath); }
BENCHMARK(BM_PredictTiny)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PredictRealShape(benchmark::State& state)
{
    if (g_realShape.empty())
        return state.SkipWithError("no real-shape model in the cache");
    predict(state, g_realShape.c_str());
}
BENCHMARK(BM_PredictRealShape)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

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

// Processes that spin until the benchmark ends (they die with it).
std::vector<pid_t> startBusyLoops(int count)
{
    std::vector<pid_t> loops;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
        if (pid > 0)
            loops.push_back(pid);
    }
    return loops;
}

void stopBusyLoops(const std::vector<pid_t>& loops)
{
    for (const pid_t pid : loops)
        ::kill(pid, SIGKILL);
    for (const pid_t pid : loops)
        ::waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    LlamaLog::setVerbosity(LlamaLog::Verbosity::quiet);
    LlamaCpp::initialiseBackend();
    bool skip = false;
    int busyLoops = 0;
    for (int i = 1; i < argc;) {
        if (std::strcmp(argv[i], "--skip_real_shape") == 0) {
            skip = true;
        } else if (std::strncmp(argv[i], "--busy_loops=", 13) == 0) {
            busyLoops = std::max(0, std::atoi(argv[i] + 13));
        } else {
            ++i;
            continue;
        }
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
    }
    if (!skip)
        g_realShape = realShapePath();
    benchmark::Initialize(&argc, argv);
    const auto loops = startBusyLoops(busyLoops);
    benchmark::AddCustomContext("busy_loops", std::to_string(busyLoops));
    benchmark::RunSpecifiedBenchmarks();
    stopBusyLoops(loops);
    benchmark::Shutdown();
    return 0;
}
