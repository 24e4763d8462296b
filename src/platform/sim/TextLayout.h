// Where the simulated desktop draws text: lines broken only at line feeds, each line
// SimpleFontMetrics::lineHeight tall, characters as wide as SimpleFontMetrics says.
#pragma once

#include "platform/AXValue.h"

#include <string_view>

namespace veln::sim::TextLayout {

// Quartz rectangle covering the UTF-16 range of text laid out from `origin`; an empty range is a
// zero-width rectangle at that offset. The range must lie inside the text.
Rect rangeBounds(std::u16string_view text, AXRange range, Point origin, double fontSize);

} // namespace veln::sim::TextLayout
