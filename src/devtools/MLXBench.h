// The MLX benchmark mode (TARNO_MLXBENCH): every case of a prediction test-case file asked of one
// MLX model, one line per case in the shape of the prediction test's result lines, for reading
// side by side. Nothing is scored, timed or written. Main thread, ending through `finish`.
#pragma once

#include "devtools/ModeSetup.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::MLXBench {

inline constexpr std::string_view defaultCasesPath = "Tests/predtest/cases.json";
inline constexpr std::string_view defaultModelID = "mlx-community/Qwen3-VL-2B-Instruct-4bit";
inline constexpr int maxTokens = 24;
// A case file far larger than any written by hand is refused unread.
inline constexpr std::size_t maxCasesFileBytes = 16u << 20;

struct Ev {
    std::string kind; // required, unused
    std::string text;
};

struct Case {
    std::string id;
    std::string modality;
    std::string typed;
    std::string profile;
    std::vector<Ev> events;
};

struct Suite {
    std::vector<Case> cases;
};

// Strict: every listed key present with its kind, else nothing; other keys are ignored.
std::optional<Suite> decode(std::string_view json);
// The events' texts joined by spaces, behind "About the user: <profile>. " when there is a profile.
std::string contextOf(const Case& benchCase);

void run(const ModeSetup& setup, std::function<void(int status)> finish);

} // namespace veln::MLXBench
