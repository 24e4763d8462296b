// Classifies the frontmost application into an ActivityKind and writes the short activity phrase
// ("writing an email in Mail") that goes into the prompt and the context brief. Pure functions
// over fixed built-in lists; any thread.
#pragma once

#include "capture/Activity.h"

#include <optional>
#include <string>
#include <string_view>

namespace veln::ActivityContext {

// bundleID may be empty (no frontmost application); an absent or empty display name is replaced by
// a name derived from the bundle identifier.
Activity describe(std::string_view bundleID, const std::optional<std::string>& appName = std::nullopt);

// The phrase of a kind without the name, e.g. "chatting in"; "working in the terminal" for terminals.
std::string_view phrase(ActivityKind kind);

} // namespace veln::ActivityContext
