// Where a recent-context snippet came from. A plain value; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace veln {

enum class ContextSource { clipboard, screen, content };

// The raw value is the case name.
std::string_view toString(ContextSource source);
// Exactly "clipboard", "screen" or "content" (case-sensitive).
std::optional<ContextSource> contextSourceFromString(std::string_view raw);

} // namespace veln
