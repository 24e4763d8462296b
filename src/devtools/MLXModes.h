// The smoke, timing and race modes of the MLX engine (TARNO_MLXTEST, TARNO_MLXTIME, TARNO_MLXSPLIT,
// TARNO_MLXRACE, TARNO_MLXLOADRACE): one engine on the setup's vision runtime, a load, then
// predictions timed one after another or fired together. Each run owns its engine; main thread,
// ending through `finish` with the mode table's status.
#pragma once

#include "devtools/ModeSetup.h"
#include "state/ModelChoice.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace veln::MLXModes {

// The identifier every mode's engine is made with (and the smoke test loads).
inline constexpr std::string_view engineModelID = "mlx-community/Qwen3-VL-2B-Instruct-4bit";

// The sentence openings of the timing and race modes; the race uses the first six.
inline constexpr std::array<std::string_view, 8> timingPrefixes = {
    "I will be there at",   "Thanks so much for",       "Let me know if you",        "Looking forward to",
    "Apologies for the",    "I wanted to follow up on", "Here is a summary of the", "The quick brown fox"};
inline constexpr int raceWidth = 6;
inline constexpr int maxTokens = 24;

// TARNO_DEMO_MODEL's tier: exactly "zuvo", "varo" or "drume"; anything else (or nothing) is zuvo.
ModelChoice demoModel(const std::optional<std::string>& value);

void runMLXTest(const ModeSetup& setup, std::function<void(int status)> finish);
void runMLXTime(const ModeSetup& setup, std::function<void(int status)> finish);
void runMLXSplit(const ModeSetup& setup, std::function<void(int status)> finish);
void runMLXRace(const ModeSetup& setup, std::int64_t rounds, std::function<void(int status)> finish);
void runMLXLoadRace(const ModeSetup& setup, std::int64_t loads, std::function<void(int status)> finish);

} // namespace veln::MLXModes
