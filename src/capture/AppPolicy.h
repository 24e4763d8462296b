// Where suggestions may be offered at all: never in secure fields, code editors, terminals or
// sensitive applications. The coordinator's suppression test combines this with the user's per-app
// switches, search fields and numeric fields. Pure functions, any thread.
#pragma once

#include "capture/ActivityKind.h"

#include <string_view>

namespace veln::AppPolicy {

// The Accessibility subroles callers test for.
inline constexpr std::string_view kSecureTextFieldSubrole = "AXSecureTextField";
inline constexpr std::string_view kSearchFieldSubrole = "AXSearchField";

enum class FieldSecurity { normal, secure };

bool completionsEnabled(ActivityKind kind, std::string_view bundleID, FieldSecurity field);

} // namespace veln::AppPolicy
