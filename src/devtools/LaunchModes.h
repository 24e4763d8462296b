// The developer launch modes: the switch table in its fixed test order and the dispatch that runs
// the first present mode instead of the normal launch. A mode ends the process itself (flush, then
// end at once with its status). Called once by the launch handler on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

// task: runs on the main loop after the launch handler returned; inlined: runs inside it.
enum class LaunchModeForm { task, inlined };
// What the mode takes from its switch's value.
enum class LaunchModeValue { none, count, text };

struct LaunchMode {
    int row = 0;
    std::string variable;     // "TARNO_EVAL"
    LaunchModeValue value = LaunchModeValue::none;
    std::int64_t defaultCount = 0;
    // The most a count mode runs; a larger count is lowered to it (with a note on standard error).
    std::int64_t maxCount = 0;
    LaunchModeForm form = LaunchModeForm::task;
    std::string routine;      // what it starts, for messages ("Evaluator.run()")

    // The name modes print their lines with: the switch without "TARNO_".
    std::string displayName() const;
};

struct LaunchModeArgument {
    std::string text;         // the switch's value as written (may be empty)
    std::int64_t count = 0;   // for count modes: the parsed count or the row's default
};

// A mode's body. It calls `finish` with its exit status when it is done; a body that ends the
// process on its own paths calls `finish` there too.
using LaunchModeBody = std::function<void(const LaunchModeArgument& argument, std::function<void(int)> finish)>;

namespace LaunchModes {

const std::vector<LaunchMode>& table();

// The first row whose switch is present in the environment (read afresh), or nothing.
std::optional<LaunchMode> firstPresent();

// A decimal count: optional sign, one or more digits, nothing else, within 64 bits; anything else
// (empty, spaces, other characters, overflow) gives `fallback`.
std::int64_t parseCount(std::string_view value, std::int64_t fallback);

// The bodies built so far, by switch name. Modes not in it report that they are not built.
std::map<std::string, LaunchModeBody> builtBodies();

// Runs the first present mode and answers true, or answers false when no switch is present.
// `endProcess` receives the exit status once the mode is done (after every stream was flushed).
bool dispatch(const std::map<std::string, LaunchModeBody>& bodies, std::function<void(int)> endProcess);

} // namespace LaunchModes
} // namespace veln
