// Reading web areas (browser pages, web views) through Accessibility text markers: the text before
// and after the caret and the caret rectangle, or the whole page text. Stateless; main thread.
#pragma once

#include "platform/AXValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace veln::WebTextReader {

struct Reading {
    std::string leftText;
    // UTF-16 length of leftText.
    std::int64_t caretOffset = 0;
    // At most the first 80 characters after the caret; empty when it cannot be read.
    std::string rightText;
    // Bottom-left-origin, width 0.
    std::optional<Rect> caretRect;

    bool operator==(const Reading&) const = default;
};

std::optional<Reading> read(const AXElement& webArea);
// The page's whole text, trimmed and cut to maxChars characters; nothing when empty or unreadable.
std::optional<std::string> documentText(const AXElement& webArea, std::size_t maxChars);

} // namespace veln::WebTextReader
