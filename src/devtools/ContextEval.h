// The context evaluation mode (TARNO_CTXEVAL): nine mock screens summarised by one real model, two
// app-switch chains and a self-introduction composed into briefs and predicted with, and 44 named
// substring checks on what came back. Returns 0 when every check passed, 1 when any failed, 2 when
// the model cannot be used. One run owns its engine; main thread, ending through `finish`.
#pragma once

#include "eval/HarnessSetup.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::ContextEval {

struct Check {
    std::string name;
    bool pass = false;
    std::string detail;
};

// A failed check's detail is cut to this many characters in the report.
inline constexpr std::size_t detailChars = 140;

// The nine mock screens, in the order they are summarised.
const std::array<std::string, 9>& screens();

// True when the lower-cased text holds one of the lower-cased options; false for no options.
bool anyOf(std::string_view text, const std::vector<std::string_view>& options);
// "<section>.no-shot-leak": fails on the first example word (in the table's order) the summary
// holds and the screen does not.
Check leakCheck(const std::string& section, const std::string& summary, std::string_view screen);
// "PASS  <name>" or "FAIL  <name>  ← <detail cut to detailChars>".
std::string reportLine(const Check& check);

void run(const HarnessSetup& setup, std::function<void(int status)> finish);

} // namespace veln::ContextEval
