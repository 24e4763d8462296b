// The n-gram backtest: replays a corpus word by word through a fresh model on a scratch file,
// asking for the next word and for completions before each word is learned, and prints coverage,
// precision, completion hit rate, keystrokes saved and the learning curve. A developer launch
// mode (TARNO_BACKTEST, corpus file in TARNO_BACKTEST_FILE); runs on the main thread.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace veln::NgramBacktest {

// A word and the run of other characters after it.
struct Pair {
    std::string word;
    std::string sept;
    bool operator==(const Pair&) const = default;
};

// Prints the report to `out`; 0 after a full report, 2 when the corpus has fewer than 51 words.
// The user's own model is never touched; the scratch file is gone when this returns.
std::int32_t run(std::ostream& out);
// The launch mode: the report on standard output.
std::int32_t run();

// Letters, numbers and the ASCII apostrophe make words; everything else separates them. A
// separator run before the first word belongs to no pair.
std::vector<Pair> tokenizePairs(std::string_view text);

} // namespace veln::NgramBacktest
