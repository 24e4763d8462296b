// The last few context snippets the user did not type (at most five, newest first, in memory
// only): copies, one line about the screen and one snippet of the focused document, and the
// assembly of them into one context text under a character budget. Process-wide instance, main thread.
#pragma once

#include "base/Published.h"
#include "context/ContextItem.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class ContextStore {
public:
    static constexpr std::size_t cap = 5;

    static ContextStore& shared();
    static void resetShared();

    ContextStore() = default;
    ContextStore(const ContextStore&) = delete;
    ContextStore& operator=(const ContextStore&) = delete;

    // Newest first. Assignable from outside (the control panel's "Clear").
    Published<std::vector<ContextItem>> items;

    // Puts the item at the front, removing older items with the same text. An empty or sensitive
    // text is ignored.
    void add(ContextItem item);
    // Replaces every screen item by "On screen: " + the trimmed text; an empty or sensitive text
    // only removes them.
    void setScreen(std::string_view text);
    // Replaces every content item by the trimmed text; an empty or sensitive text only removes them.
    void setContent(std::string_view text);
    void clearScreen();
    void clearContent();
    void clearClipboard();

    // The texts in list order joined by "\n---\n" within `maxChars` characters; a first text that
    // is too long alone is cut to `maxChars`. Empty for no items or a budget below 1.
    static std::string assemble(const std::vector<ContextItem>& items, int maxChars);

private:
    void replaceKind(SnippetKind kind, std::string text);
    void removeKind(SnippetKind kind);
};

} // namespace veln
