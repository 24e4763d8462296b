// One test case through the road the coordinator takes for one keystroke, built from the same
// pieces: a fresh personal n-gram model taught the case's words, behaviour events composed into a
// context brief, the instant candidate, the llama.cpp engine with an empty cache, and the arbiter
// that decides what is shown. Used by the prediction test suite and the twenty-case run; main
// thread, one case at a time.
#pragma once

#include "eval/HarnessEngine.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veln::CasePipeline {

struct EventSpec {
    // A behaviour event kind name; an unknown name drops the event.
    std::string kind;
    std::string text;
    double ageSeconds = 1;
};

struct Input {
    // Pairs of (accepted word, the text that preceded it), taught `reps` times in order.
    std::vector<std::pair<std::string, std::string>> teach;
    int reps = 0;
    std::string profile;
    std::vector<EventSpec> events;
    std::string typed;
};

struct Outcome {
    std::string shown;
    // "llm", "foundation" or "—" (nothing shown).
    std::string src;
    std::string brief;
};

// The source label of a shown text: the model's when it equals the (non-empty) model text.
std::string sourceLabel(const std::string& shown, const std::string& modelText);

// Runs the case and answers on main. The case's n-gram model lives in `scratchFolder` under
// `filePrefix` + a new UUID + ".json"; a failed save of it is not reported.
void run(HarnessEngine& engine, const Input& input, int budgetChars, const std::filesystem::path& scratchFolder,
         const std::string& filePrefix, std::function<void(Outcome)> onDone);

} // namespace veln::CasePipeline
