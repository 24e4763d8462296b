// The context-engine scenario harness (TARNO_CTXTEST): each scenario's behaviour events become the
// brief the live composer builds, a freshly loaded llama.cpp engine predicts with it, and the result
// is checked for the expected fact and for text that must not leak. Prints a report or one JSON
// line. One run owns its engine; main thread, ending through `finish`.
#pragma once

#include "eval/HarnessSetup.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::ContextTestHarness {

struct EventSpec {
    std::string kind;
    std::string text;
    std::optional<double> age; // seconds; absent: 1
};

struct Scenario {
    std::string name;
    std::optional<std::string> profile;
    std::vector<EventSpec> events;
    std::string typed;
    std::optional<std::string> expect;
    std::optional<std::string> expectAbsent;
    std::optional<std::string> goal;
};

struct ResultOut {
    std::string name;
    std::string typed;
    std::string goal;
    std::string brief;
    std::string prediction;
};

inline constexpr std::string_view defaultModel = "granite4_1bBase";
inline constexpr std::int64_t defaultBudget = 360;
inline constexpr std::int64_t maxBudget = 20000;
// Events older than this (seconds) never reach the composer.
inline constexpr double maxEventAge = 900;
inline constexpr int recentScreensKept = 2;
inline constexpr double prevSurfaceWindow = 45;
inline constexpr std::size_t maxScenarioFileBytes = 16u << 20;

const std::vector<Scenario>& builtin();

// The file's "scenarios" list; nothing when the text is no object of scenario lists, has no
// "scenarios" member, or that list is empty. An event dated beyond the harness's time range also
// gives nothing, with the reason in `refusal`: such a file is refused rather than replaced.
std::optional<std::vector<Scenario>> decodeScenarios(std::string_view json, std::string* refusal = nullptr);

// The check notes of one result, grounding first; `passed` and `total` count the checks.
std::vector<std::string> judge(const Scenario& scenario, const std::string& brief, const std::string& prediction,
                               int& passed, int& total);

// The single JSON line: {"model":…,"results":[…]}.
std::string jsonLine(const std::string& model, const std::vector<ResultOut>& results);

void run(const HarnessSetup& setup, std::function<void(int status)> finish);

} // namespace veln::ContextTestHarness
