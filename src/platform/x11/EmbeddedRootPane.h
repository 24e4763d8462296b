// Where an application that draws its own widgets inside a toolkit's window places their answers:
// LibreOffice draws its document and bars in a GTK 3 window under GTK's own menu bar, and answers
// the positions of everything it draws as if its root pane began at the top of the window's
// content, above the menu bar. The root pane's own answer against the container GTK shows it in
// tells by how much. Pure; any thread.
#pragma once

#include "platform/Geometry.h"

#include <optional>

namespace veln::x11::EmbeddedRootPane {

// What moves the answers of a root pane answered at `answered`, held by a container (not a
// window) shown at `container`, to where they are shown: the container's origin less the root
// pane's when both are the same size, the root pane lying elsewhere; nothing when they agree or
// the two are not one area.
std::optional<Point> shift(Rect answered, Rect container);

} // namespace veln::x11::EmbeddedRootPane
