// One recent-context snippet (copied text, the line about the screen, or content of the focused
// document). A plain value identified by its id; two separately made items are never equal.
#pragma once

#include "context/ContextSource.h"

#include <string>

namespace veln {

struct ContextItem {
    std::string id; // a new UUID per item made
    ContextSource source = ContextSource::clipboard;
    std::string text;

    // A new item with a fresh id.
    static ContextItem make(ContextSource source, std::string text);

    bool operator==(const ContextItem&) const = default;
};

} // namespace veln
