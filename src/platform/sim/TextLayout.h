// Where the simulated desktop draws text: lines break at line feeds and, in a multi-line field,
// where a line would grow wider than the field (after the last space that fits, inside a word
// longer than the line; spaces at a line's end hang past it, as in the browser's text areas).
// Each line is SimpleFontMetrics::lineHeight tall, characters as wide as SimpleFontMetrics says.
#pragma once

#include "platform/AXValue.h"
#include "platform/sim/LineTable.h"

#include <optional>
#include <string_view>

namespace veln::sim::TextLayout {

// Quartz rectangle covering the UTF-16 range of text laid out from `origin`, wrapped at
// `wrapWidth` when given; an empty range is a zero-width rectangle at that offset, and a line feed
// a zero-width rectangle at the end of its own line. The range must lie inside the text.
Rect rangeBounds(std::u16string_view text, AXRange range, Point origin, double fontSize,
                 std::optional<double> wrapWidth = std::nullopt);
// The same, with the lines of earlier queries on this text kept in `lines`.
Rect rangeBounds(LineTable& lines, std::u16string_view text, AXRange range, Point origin, double fontSize,
                 std::optional<double> wrapWidth = std::nullopt);

// Where a field with this (top-left origin) frame draws its text: its first character, inset from
// the frame's corner, and for a multi-line field the width its lines wrap at. The browser page
// draws the editor with the same insets.
struct FieldTextArea {
    Point origin;
    std::optional<double> wrapWidth;
};
FieldTextArea fieldTextArea(const Rect& frame, bool multiline);

} // namespace veln::sim::TextLayout
