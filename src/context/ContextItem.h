// One recent-context snippet (copied text, the line about the screen, or content of the focused
// document). A plain value identified by its id; two separately made items are never equal.
#pragma once

#include "context/SnippetKind.h"

#include <string>

namespace veln {

struct ContextItem {
    std::string id; // a new UUID per item made
    SnippetKind kind = SnippetKind::clipboard;
    std::string text;

    // A new item with a fresh id.
    static ContextItem make(SnippetKind kind, std::string text);

    bool operator==(const ContextItem&) const = default;
};

} // namespace veln
