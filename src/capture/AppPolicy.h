// Where suggestions may be offered at all: never in secure fields, code editors, terminals or
// sensitive applications. The coordinator's suppression test combines this with the user's per-app
// switches, search fields and numeric fields. Pure functions, any thread.
#pragma once

#include "capture/ActivityKind.h"
#include "platform/AXValue.h"

#include <optional>
#include <string>

#include <string_view>

namespace veln {
class Accessibility;
}

namespace veln::AppPolicy {

// The Accessibility subroles callers test for.
inline constexpr std::string_view kSecureTextFieldSubrole = "AXSecureTextField";
inline constexpr std::string_view kSearchFieldSubrole = "AXSearchField";
// A terminal's screen, as the accessibility bus of a Linux desktop marks it: whatever application
// shows it, typing there is a terminal's.
inline constexpr std::string_view kTerminalSubrole = "AXTerminal";

enum class FieldSecurity { normal, secure };

bool completionsEnabled(ActivityKind kind, std::string_view bundleID, FieldSecurity field);

// The kind that governs a field: the application's, except that a terminal's screen is a terminal
// in any application (an editor or file manager with a terminal pane).
ActivityKind fieldKind(ActivityKind appKind, const std::optional<std::string>& subrole);

// The element's "AXSubrole" string, or nothing (no element, no answer, not a string). Main thread:
// this is the one call here that talks to the Accessibility API.
std::optional<std::string> subrole(Accessibility& accessibility, const AXElement& element);

} // namespace veln::AppPolicy
