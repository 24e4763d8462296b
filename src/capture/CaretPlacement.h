// Where the ghost's caret goes in a native field: at the caret rectangle the toolkit measures where
// that can be believed; where its character boxes are missing, or give every line the first line's
// y (Qt 5), placed from what is known: the field frame, the caret's line in the text and the line
// height the toolkit reports for the first line; where they have no height and stand right of the
// text by a border's width (KDE's text editor), from their edges less that width. Stateless; main
// thread. Rectangles are bottom-left-origin, flipped against the first screen, with width 0, like
// AXTextReader's.
#pragma once

#include "platform/AXValue.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace veln::CaretPlacement {

// The caret at offset `caret`, `leftText` being the text before it; nothing when neither the
// toolkit's boxes nor the field frame place it.
std::optional<Rect> caretRect(const AXElement& element, std::int64_t caret, std::string_view leftText);

} // namespace veln::CaretPlacement
