// The twenty-case acceptance run (developer mode TARNO_PASS20): twenty built-in situations, each
// through the whole road of one keystroke (a fresh personal n-gram model taught five times, the
// behaviour events and brief, the instant candidate, the llama.cpp engine and the arbiter), one
// block per case and a score line on standard output, progress on standard error. Main loop.
#pragma once

#include "eval/HarnessSetup.h"

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace veln::Pass20 {

inline constexpr std::int32_t kStatusPassed = 0;
inline constexpr std::int32_t kStatusFailed = 1;
inline constexpr std::int32_t kStatusCannotStart = 2;

struct Case {
    std::string name;
    // (accepted word, the text that preceded it)
    std::vector<std::pair<std::string, std::string>> teach;
    std::string profile;
    // (kind name, text, age in seconds)
    std::vector<std::tuple<std::string, std::string, double>> events;
    std::string typed;
    std::string expect;
    std::vector<std::string> alts;
    int reps = 5;
};

const std::vector<Case>& cases();

// Runs the twenty cases from the environment and calls `onDone` with the exit status on main.
void run(HarnessSetup setup, std::function<void(std::int32_t status)> onDone);

// The case's targets (expect, then alts) against the shown text, ignoring case.
bool passes(const Case& c, const std::string& shown);
// The case block, each line ending in a line feed, the last one empty.
std::string block(const Case& c, bool passed, const std::string& shown, const std::string& src,
                  const std::string& brief);

} // namespace veln::Pass20
