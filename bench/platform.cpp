// Costs of the platform layer's write paths that run on the main thread: one atomic rewrite of a
// learned store, one settings change (which rewrites the defaults file), one log append, and the
// start of an outside program. Besides, what the spell checker's loading thread spends on the word
// list of completions, with and without the lists of how common words are, and the memory those
// lists take while they are read.
#include "base/AtomicFile.h"
#include "platform/linux/HunspellSpellChecker.h"
#include "platform/linux/JsonFileDefaultsStore.h"
#include "platform/linux/PosixProcessRunner.h"
#include "platform/linux/WordCommonness.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <string>
#include <sys/resource.h>

namespace {

using namespace veln;

void BM_AtomicWrite(benchmark::State& state)
{
    test::TempDir dir;
    const std::string bytes(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        if (AtomicFile::atomicWrite(dir / "ngram.json", bytes))
            state.SkipWithError("write failed");
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AtomicWrite)->Arg(4 << 10)->Arg(256 << 10)->Unit(benchmark::kMicrosecond);

void BM_DefaultsSet(benchmark::State& state)
{
    test::TempDir dir;
    linux_platform::JsonFileDefaultsStore store(dir / "defaults.json");
    nlohmann::json daily = nlohmann::json::object();
    for (int day = 0; day < 420; ++day)
        daily["2026-" + std::to_string(day)] = day;
    store.set("dailyWords", daily);
    int n = 0;
    for (auto _ : state)
        store.set("forcePredictKeyCode", ++n);
}
BENCHMARK(BM_DefaultsSet)->Unit(benchmark::kMicrosecond);

void BM_AppendSecure(benchmark::State& state)
{
    test::TempDir dir;
    const std::string line(200, 'l');
    for (auto _ : state) {
        if (AtomicFile::appendSecure(dir / "tarno_live.log", line))
            state.SkipWithError("append failed");
    }
}
BENCHMARK(BM_AppendSecure)->Unit(benchmark::kMicrosecond);

void BM_RunTrue(benchmark::State& state)
{
    linux_platform::PosixProcessRunner runner;
    ProcessRequest request;
    request.executable = "/bin/true";
    for (auto _ : state) {
        if (!runner.run(request).succeeded())
            state.SkipWithError("run failed");
    }
}
BENCHMARK(BM_RunTrue)->Unit(benchmark::kMicrosecond);

// Arg 0: the dictionary's words alone (the lists not installed); 1: ranked by the installed lists.
// Counters: the words offered, and how far the first load raised the peak memory.
void BM_CompletionWordsLoad(benchmark::State& state)
{
    const auto lists = state.range(0) ? linux_platform::WordCommonness::Lists::installed()
                                      : linux_platform::WordCommonness::Lists{"/nonexistent", "/nonexistent"};
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    std::size_t words = 0;
    for (auto _ : state)
        words = linux_platform::HunspellSpellChecker::loadWords("/usr/share/hunspell/en_US.dic", lists).size();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    if (words == 0)
        state.SkipWithError("the hunspell-en-us dictionary is installed by scripts/bootstrap");
    state.counters["words"] = static_cast<double>(words);
    state.counters["peakRiseMB"] = static_cast<double>(after.ru_maxrss - before.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_CompletionWordsLoad)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
