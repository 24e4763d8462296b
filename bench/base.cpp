// Costs of the text helpers the instant layer calls on every keystroke, on a long field, and of one
// awaited call's round trip from main to an actor's executor and back.
#include "base/Completion.h"
#include "base/SerialExecutor.h"
#include "base/Text.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string asciiField()
{
    std::string s;
    while (s.size() < 8000)
        s += "The quick brown fox jumps over the lazy dog. ";
    return s;
}

std::string mixedField()
{
    std::string s;
    while (s.size() < 8000)
        s += "Caf\xC3\xA9 cre\xCC\x80me \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 na\xC3\xAFve \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7 ok. ";
    return s;
}

void BM_GraphemeSuffix40Ascii(benchmark::State& state)
{
    const std::string s = asciiField();
    for (auto _ : state)
        benchmark::DoNotOptimize(veln::text::graphemeSuffix(s, 40));
}
BENCHMARK(BM_GraphemeSuffix40Ascii);

void BM_GraphemeSuffix40Mixed(benchmark::State& state)
{
    const std::string s = mixedField();
    for (auto _ : state)
        benchmark::DoNotOptimize(veln::text::graphemeSuffix(s, 40));
}
BENCHMARK(BM_GraphemeSuffix40Mixed);

void BM_GraphemeCountAscii8k(benchmark::State& state)
{
    const std::string s = asciiField();
    for (auto _ : state)
        benchmark::DoNotOptimize(veln::text::graphemeCount(s));
}
BENCHMARK(BM_GraphemeCountAscii8k);

void BM_GraphemeCountMixed8k(benchmark::State& state)
{
    const std::string s = mixedField();
    for (auto _ : state)
        benchmark::DoNotOptimize(veln::text::graphemeCount(s));
}
BENCHMARK(BM_GraphemeCountMixed8k);

void BM_Utf16LengthMixed8k(benchmark::State& state)
{
    const std::string s = mixedField();
    for (auto _ : state)
        benchmark::DoNotOptimize(veln::text::utf16Length(s));
}
BENCHMARK(BM_Utf16LengthMixed8k);

void BM_LowercasedWordAscii(benchmark::State& state)
{
    const std::string s = "Tomorrow";
    for (auto _ : state)
        benchmark::DoNotOptimize(veln::text::lowercased(s));
}
BENCHMARK(BM_LowercasedWordAscii);

void BM_LowercasedWordMixed(benchmark::State& state)
{
    const std::string s = "\xC3\x87" "a-Va-Bien";
    for (auto _ : state)
        benchmark::DoNotOptimize(veln::text::lowercased(s));
}
BENCHMARK(BM_LowercasedWordMixed);

void BM_WordsOfLine(benchmark::State& state)
{
    const std::string s = "Thanks for the quick reply, I will send the figures tomorrow morning";
    for (auto _ : state)
        benchmark::DoNotOptimize(veln::text::words(s));
}
BENCHMARK(BM_WordsOfLine);

void BM_AwaitedCallRoundTrip(benchmark::State& state)
{
    veln::MainLoop loop;
    veln::MainLoop* previous = veln::MainLoop::installed();
    veln::MainLoop::install(&loop);
    {
        veln::SerialExecutor executor("bench");
        for (auto _ : state) {
            bool done = false;
            veln::awaitedCall(executor, [] { return 1; },
                              [&](veln::Result<int, veln::CallError> r) { done = r.ok(); });
            if (!loop.runUntil([&] { return done; }))
                state.SkipWithError("no reply");
        }
    }
    veln::MainLoop::install(previous);
}
BENCHMARK(BM_AwaitedCallRoundTrip);

} // namespace

BENCHMARK_MAIN();
