// The near-black pixels (text, a caret) of a part of the screen, read through a display connection
// of its own: where an application drew its text, told apart from a grey ghost and coloured bars,
// line by line. Test thread.
#pragma once

#include "platform/Geometry.h"

#include <optional>
#include <string>
#include <vector>

namespace veln::test {

class ScreenInk {
public:
    // The dark pixels of `area` (from the screen's top left, clipped to the screen; the whole
    // screen without one) now; an empty reading when the screen cannot be read.
    static ScreenInk read(const std::string& display, std::optional<Rect> area = std::nullopt);

    // The box around the dark pixels, from the screen's top left; nothing when there are none.
    std::optional<Rect> box() const;
    // The boxes of the lines of dark pixels, top to bottom: runs of rows holding some, apart by at
    // least a blank row.
    std::vector<Rect> lines() const;

private:
    bool dark(int column, int row) const { return m_dark[static_cast<std::size_t>(row * m_width + column)]; }
    // The box around the dark pixels of rows [first, last]; nothing when there are none.
    std::optional<Rect> boxOfRows(int first, int last) const;

    int m_x = 0, m_y = 0, m_width = 0, m_height = 0;
    std::vector<bool> m_dark;
};

} // namespace veln::test
