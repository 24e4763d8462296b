// Benchmarks of the instant layer: one keystroke through the n-gram model at its context limit on
// a 100 KB document, the cleaning and splitting of a 30-word model answer, the model's save at its
// limit, and its load of a file at the limit and of one as large as it reads (550,000 contexts,
// which it prunes as it reads). Percentiles come from per-call timings; the last line printed is
// the keystroke p99.
#include "base/MainLoop.h"
#include "base/Text.h"
#include "prediction/NgramModel.h"
#include "prediction/SuggestionCleaner.h"
#include "prediction/SuggestionSplitter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Percentiles {
    double p50 = 0;
    double p99 = 0;
};

Percentiles percentiles(std::vector<double> us)
{
    if (us.empty())
        return {};
    std::sort(us.begin(), us.end());
    const auto at = [&](double q) { return us[std::min(us.size() - 1, static_cast<std::size_t>(q * static_cast<double>(us.size())))]; };
    return {at(0.50), at(0.99)};
}

double g_keystrokeP99 = 0;

std::filesystem::path scratchFolder()
{
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "veln-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

std::vector<std::string> vocabulary()
{
    std::vector<std::string> words;
    std::mt19937 rng(7);
    const std::string letters = "etaoinshrdlucmfwypvbgk";
    for (int i = 0; i < 8000; ++i) {
        std::string w;
        const int length = 3 + static_cast<int>(rng() % 7);
        for (int k = 0; k < length; ++k)
            w += letters[rng() % letters.size()];
        words.push_back(w);
    }
    return words;
}

// A model file at the 20,000-context limit: the unigram table, 5,999 bigram tables of 5 words and
// 14,000 trigram tables of 2 words.
std::filesystem::path modelAtLimit(const std::vector<std::string>& vocab)
{
    veln::NgramModel::Grams grams;
    veln::NgramModel::Casing casing;
    std::mt19937 rng(11);
    const auto word = [&] { return vocab[rng() % vocab.size()]; };
    for (int i = 0; i < 24; ++i)
        grams[""][vocab[static_cast<std::size_t>(i)]] = 50 + i;
    for (std::size_t i = 0; grams.size() < 6000 && i < vocab.size(); ++i)
        for (int k = 0; k < 5; ++k)
            grams[vocab[i]][word()] = 1 + static_cast<std::int64_t>(rng() % 9);
    while (grams.size() < 20000)
        for (int k = 0; k < 2; ++k)
            grams[word() + " " + word()][word()] = 1 + static_cast<std::int64_t>(rng() % 4);
    for (const auto& [context, counts] : grams)
        for (const auto& [w, c] : counts)
            casing[w] = w;
    const auto path = scratchFolder() / "limit.json";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << veln::NgramModel::encode(grams, casing);
    return path;
}

std::string document(const std::vector<std::string>& vocab, std::size_t bytes, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string text;
    while (text.size() < bytes) {
        text += vocab[rng() % 400];
        text += (rng() % 12 == 0) ? ". " : " ";
    }
    return text;
}

void BM_Keystroke(benchmark::State& state)
{
    const auto vocab = vocabulary();
    const auto file = modelAtLimit(vocab);
    veln::NgramModel model(file);
    std::string left = document(vocab, 100 * 1024, 3);
    const std::string typing = document(vocab, 64 * 1024, 5);
    // Typing's saves run in their own main-loop turn; they are timed by BM_SaveAtLimit instead.
    veln::MainLoop loop;
    veln::MainLoop::install(&loop);
    model.observe(left);
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(state.max_iterations));
    std::size_t next = 0;
    std::size_t saves = 0;
    for (auto _ : state) {
        left += typing[next++ % typing.size()];
        const auto start = Clock::now();
        // What the context handler and the instant layer do with one reading of the field.
        model.observe(left);
        const std::string partial = veln::NgramModel::trailingWord(left);
        const auto tokens = veln::NgramModel::wordTokens(veln::text::graphemeSuffix(left, 120));
        if (veln::text::graphemeCount(partial) < 2) {
            std::optional<std::string_view> w1;
            std::optional<std::string_view> w2;
            if (!tokens.empty())
                w2 = tokens.back();
            if (tokens.size() >= 2)
                w1 = tokens[tokens.size() - 2];
            benchmark::DoNotOptimize(model.bestNextWord(w1, w2));
        } else {
            std::optional<std::string_view> prev;
            if (tokens.size() >= 2)
                prev = tokens[tokens.size() - 2];
            benchmark::DoNotOptimize(model.complete(partial, prev));
        }
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        state.PauseTiming();
        saves += loop.runPending();
        state.ResumeTiming();
    }
    veln::MainLoop::install(nullptr);
    const auto p = percentiles(times);
    state.counters["p50_us"] = p.p50;
    state.counters["p99_us"] = p.p99;
    state.counters["saves"] = static_cast<double>(saves);
    state.counters["contexts"] = static_cast<double>(model.grams().size());
    g_keystrokeP99 = p.p99;
}
BENCHMARK(BM_Keystroke)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_CleanAndSplit(benchmark::State& state)
{
    const std::string raw =
        " and I will send the updated slides to the whole team before the review on Thursday so that everyone has "
        "time to read them and bring questions along. Thanks";
    const auto vocab = vocabulary();
    const std::string window = veln::text::graphemeSuffix(document(vocab, 4000, 9), 1500) + "Hi all, quick update:";
    const std::string profile = "I am a product designer at a small studio and I like cycling.";
    const std::string brief = "Looking at the quarterly review notes. The user is writing an email.";
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        const std::string s = veln::SuggestionCleaner::cleanSuggestion(raw, window, profile, "", brief);
        benchmark::DoNotOptimize(veln::SuggestionSplitter::firstWord(s));
        times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const auto p = percentiles(times);
    state.counters["p50_us"] = p.p50;
    state.counters["p99_us"] = p.p99;
}
BENCHMARK(BM_CleanAndSplit)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_SaveAtLimit(benchmark::State& state)
{
    const auto vocab = vocabulary();
    const auto file = modelAtLimit(vocab);
    veln::NgramModel model(file);
    for (auto _ : state)
        model.save();
    std::error_code ec;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file, ec));
    state.counters["contexts"] = static_cast<double>(model.grams().size());
}
BENCHMARK(BM_SaveAtLimit)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_LoadAtLimit(benchmark::State& state)
{
    const auto file = modelAtLimit(vocabulary());
    std::size_t contexts = 0;
    for (auto _ : state) {
        veln::NgramModel model(file);
        contexts = model.grams().size();
    }
    state.counters["contexts"] = static_cast<double>(contexts);
}
BENCHMARK(BM_LoadAtLimit)->Iterations(10)->Unit(benchmark::kMillisecond);

std::string base36(int n)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36]);
        n /= 36;
    } while (n > 0);
    return digits;
}

// A valid file just under the read limit with 550,000 contexts of three words each.
std::filesystem::path fullSizeFile()
{
    std::string text = "{\"grams\":{\"\":{";
    for (int i = 0; i < 24; ++i)
        text += (i ? ",\"" : "\"") + ("word" + std::to_string(i)) + "\":" + std::to_string(1000 - i);
    text += "}";
    std::string casing;
    for (int i = 1; i < 550000; ++i) {
        const std::string n = base36(i);
        const std::string key = i % 2 ? "w" + n : "w" + n + " x" + base36(static_cast<int>(std::int64_t(i) * 7919 % 550000));
        text += ",\"" + key + "\":{\"next" + n + "\":" + std::to_string(1 + i % 97) + ",\"more" + n +
            "\":" + std::to_string(1 + i % 13) + ",\"qq" + std::to_string(i % 100000) + "\":" + std::to_string(1 + i % 5) + "}";
        if (i % 5 < 2)
            casing += std::string(casing.empty() ? "" : ",") + "\"next" + n + "\":\"Next" + n + "\"";
    }
    text += "},\"casing\":{" + casing + "}}";
    const auto path = scratchFolder() / "full.json";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path;
}

void BM_LoadFullSizeFile(benchmark::State& state)
{
    const auto file = fullSizeFile();
    std::size_t contexts = 0;
    for (auto _ : state) {
        veln::NgramModel model(file);
        contexts = model.grams().size();
    }
    std::error_code ec;
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file, ec));
    state.counters["contexts_kept"] = static_cast<double>(contexts);
}
BENCHMARK(BM_LoadFullSizeFile)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(scratchFolder(), ec);
    std::printf("instant_p99_us=%.1f\n", g_keystrokeP99);
    return 0;
}
