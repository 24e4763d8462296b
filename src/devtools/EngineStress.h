// The two stress modes of the llama.cpp engine (TARNO_RELOADRACE, TARNO_BENCHRACE): the model is
// reloaded again and again under running summaries and predictions, or benchmarked while a summary
// loop keeps the engine busy. Nothing is compared; what counts is reaching the last line, so the
// engine neither crashed nor hung. Each run owns one engine; main thread, ending through `finish`.
#pragma once

#include "devtools/ModeSetup.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace veln::EngineStress {

// The input of every summary of the reload race: a web mail client's compose screen, one line.
inline constexpr std::string_view reloadScreen =
    "Inbox - Postwise Mail, Compose, To: dan.ok@harbourline.co, Subject: Q4 budget review, regional rollout next "
    "quarter, Send";
// The text before the caret of every prediction of the reload race.
inline constexpr std::string_view reloadTyped = "I wanted to follow up on ";
// The input of the benchmark race's summary loop: a watch marketplace listing, one line.
inline constexpr std::string_view benchScreen =
    "TickMarket, Corvane Deeps 200 diver, \xC2\xA3" "1,240, Price filter: under \xC2\xA3" "1,500, Add to watch list";
inline constexpr int benchRuns = 12;
inline constexpr int benchRounds = 3;

// Loads `zuvo`, then `iterations` times reloads it while two summaries and two predictions run.
void runReloadRace(const ModeSetup& setup, std::int64_t iterations, std::function<void(int status)> finish);
// Loads `zuvo` and runs three benchmarks of 12 runs while summaries run one after another.
void runBenchRace(const ModeSetup& setup, std::function<void(int status)> finish);

} // namespace veln::EngineStress
