// Whether a caret rectangle an input-method client told can be where the caret is: clients tell
// zero or window-sized heights, or places off the screen (GTK 4 before its window is mapped,
// Wayland clients in window coordinates). Pure; any thread.
#pragma once

#include "platform/Geometry.h"

namespace veln::ibus {

inline constexpr double tallestCaret = 200;

// `cursor` and `screen` from the screen's top left.
bool isPlausibleCursor(const Rect& cursor, const Rect& screen);

} // namespace veln::ibus
