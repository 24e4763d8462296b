// The prediction-quality evaluation (developer mode TARNO_EVAL): for every chosen tier a fresh
// engine, a sweep of short word caps, every case predicted one or more times, each output scored,
// rows aggregated per tier and cap; then a Markdown report and a raw CSV under "docs/eval", a
// console summary and a final line. Progress goes to standard error, results and errors to
// standard output. One run at a time, on the main loop.
#pragma once

#include "eval/EvalRow.h"
#include "base/Clock.h"
#include "eval/HarnessSetup.h"
#include "state/ModelChoice.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace veln::Evaluator {

// Exit statuses: a finished run (also with no valid tier or no results); a refused parameter; a
// report that could not be written.
inline constexpr std::int32_t kStatusDone = 0;
inline constexpr std::int32_t kStatusRefused = 2;
inline constexpr std::int32_t kStatusReportNotWritten = 3;

// Runs the whole evaluation from the environment and calls `onDone` with the exit status on main.
void run(HarnessSetup setup, std::function<void(std::int32_t status)> onDone);

// The word limit the scorer applies to a tier: 5, 10, 15.
int maxWords(ModelChoice tier);

EvalAggregate aggregate(const std::string& model, int shortCap, const std::vector<EvalRow>& rows);

// The report and the CSV as text; `generatedAt` is the report's time stamp.
std::string renderReport(const std::vector<EvalAggregate>& aggregates, const std::vector<EvalRow>& allRows,
                         const std::vector<std::string>& models, const std::vector<int>& shortCaps,
                         double extendConfidence, WallTime generatedAt);
std::string renderCSV(const std::vector<EvalRow>& rows);
std::string renderSummary(const std::vector<EvalAggregate>& aggregates);

// Write "eval-report.md" and "eval-raw.csv" in "docs/eval" under the working directory, then
// "Wrote <path>" on `err`; a failed write says so on `out` instead. False when it failed.
bool writeReport(const HarnessSetup& setup, const std::vector<EvalAggregate>& aggregates,
                 const std::vector<EvalRow>& allRows, const std::vector<std::string>& models,
                 const std::vector<int>& shortCaps, double extendConfidence);
bool writeCSV(const HarnessSetup& setup, const std::vector<EvalRow>& rows);
void printSummary(std::ostream& out, const std::vector<EvalAggregate>& aggregates);

} // namespace veln::Evaluator
