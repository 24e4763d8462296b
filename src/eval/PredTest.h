// The prediction test suite (developer mode TARNO_PREDTEST): cases from a JSON file, optionally
// with generated and document-grounded ones, each sent through the road of one keystroke (the
// instant layer, the composed brief, the llama.cpp engine and the arbiter) and judged on what
// would be shown. One PASS or FAIL line per case on standard output, progress on standard error,
// then a Markdown report printed and written to "docs/predtest/report.md". Main loop.
#pragma once

#include "eval/HarnessSetup.h"
#include "eval/PredTestCase.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace veln::PredTest {

// Exit statuses: every case passed; a case failed; the run cannot start; the report could not
// be written.
inline constexpr std::int32_t kStatusPassed = 0;
inline constexpr std::int32_t kStatusFailed = 1;
inline constexpr std::int32_t kStatusCannotStart = 2;
inline constexpr std::int32_t kStatusReportNotWritten = 3;

inline constexpr const char* kDefaultCasesPath = "Tests/predtest/cases.json";

// Runs the suite from the environment and calls `onDone` with the exit status on main.
void run(HarnessSetup setup, std::function<void(std::int32_t status)> onDone);

struct Verdict {
    bool ok = false;
    bool leaked = false;
};
// The leak and pass rules for one shown text (the completion rule asks the platform's spell
// checker).
Verdict judge(const Case& c, const std::string& shown);

// "PASS · [category/modality] id  → [src] shown".
std::string caseLine(const Row& row);
std::string renderReport(const std::string& model, const std::vector<Row>& rows);

// The integer nearest to 100 × passed / total (halves away from zero) and "%"; "—" for no cases.
std::string percentage(std::size_t passed, std::size_t total);

} // namespace veln::PredTest
