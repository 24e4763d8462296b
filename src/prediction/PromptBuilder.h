// The window of text before the caret that goes into a prompt: at most `maxChars` characters,
// starting at a word boundary when the cut falls inside a word. A plain value owned by the engine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veln {

struct PromptBuilder {
    std::size_t maxChars = 1500;

    std::string window(std::string_view text) const;
};

} // namespace veln
