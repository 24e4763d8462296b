// The text around the caret of the focused field at one reading: what the whole prediction road
// carries from focus tracking to the engines, the overlay and acceptance. Plain value.
#pragma once

#include <cstdint>
#include <string>

namespace veln {

struct TypingContext {
    // Text before the caret; never capped.
    std::string leftText;
    // Caret position in UTF-16 units: the UTF-16 length of leftText.
    std::int64_t caretOffset = 0;
    // Frontmost application at the reading; empty when there is none.
    std::string appBundleID;
    // Text after the caret: at most 80 UTF-16 units from native fields, 80 characters from web areas.
    std::string rightText;
    // Read through web text markers.
    bool isWeb = false;

    bool operator==(const TypingContext&) const = default;
};

} // namespace veln
