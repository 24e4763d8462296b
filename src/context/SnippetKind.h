// The three kinds of snippet the recent-context store keeps: a copy, the line about the screen
// (or page), and content of the focused document. A plain value; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace veln {

enum class SnippetKind { clipboard, screen, content };

// The raw value is the case name.
std::string_view toString(SnippetKind kind);
// Exactly "clipboard", "screen" or "content" (case-sensitive).
std::optional<SnippetKind> snippetKindFromString(std::string_view raw);

} // namespace veln
