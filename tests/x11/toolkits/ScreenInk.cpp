#include "x11/toolkits/ScreenInk.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>

namespace veln::test {

ScreenInk ScreenInk::read(const std::string& display, std::optional<Rect> wanted)
{
    ScreenInk ink;
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return ink;
    const int screenWidth = DisplayWidth(x, DefaultScreen(x));
    const int screenHeight = DisplayHeight(x, DefaultScreen(x));
    const Rect area = wanted.value_or(Rect(0, 0, screenWidth, screenHeight));
    const int x0 = std::clamp(static_cast<int>(std::floor(area.minX())), 0, screenWidth);
    const int y0 = std::clamp(static_cast<int>(std::floor(area.minY())), 0, screenHeight);
    const int x1 = std::clamp(static_cast<int>(std::ceil(area.maxX())), 0, screenWidth);
    const int y1 = std::clamp(static_cast<int>(std::ceil(area.maxY())), 0, screenHeight);
    if (x1 > x0 && y1 > y0) {
        if (XImage* image = XGetImage(x, DefaultRootWindow(x), x0, y0, static_cast<unsigned>(x1 - x0),
                                      static_cast<unsigned>(y1 - y0), AllPlanes, ZPixmap)) {
            ink.m_x = x0;
            ink.m_y = y0;
            ink.m_width = x1 - x0;
            ink.m_height = y1 - y0;
            ink.m_dark.resize(static_cast<std::size_t>(ink.m_width * ink.m_height));
            for (int row = 0; row < ink.m_height; ++row) {
                for (int column = 0; column < ink.m_width; ++column) {
                    const unsigned long pixel = XGetPixel(image, column, row);
                    // Near black in every channel: glyphs, not the ghost's grey nor a coloured bar.
                    ink.m_dark[static_cast<std::size_t>(row * ink.m_width + column)] =
                        (pixel >> 16 & 0xFF) < 110 && (pixel >> 8 & 0xFF) < 110 && (pixel & 0xFF) < 110;
                }
            }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(x);
    return ink;
}

std::optional<Rect> ScreenInk::box() const
{
    return boxOfRows(0, m_height - 1);
}

std::vector<Rect> ScreenInk::lines() const
{
    std::vector<Rect> found;
    int first = -1;
    for (int row = 0; row <= m_height; ++row) {
        bool any = false;
        for (int column = 0; row < m_height && column < m_width && !any; ++column)
            any = dark(column, row);
        if (any && first < 0)
            first = row;
        if (!any && first >= 0) {
            found.push_back(*boxOfRows(first, row - 1));
            first = -1;
        }
    }
    return found;
}

std::optional<Rect> ScreenInk::boxOfRows(int first, int last) const
{
    int left = m_width, right = -1, top = m_height, bottom = -1;
    for (int row = std::max(first, 0); row <= std::min(last, m_height - 1); ++row) {
        for (int column = 0; column < m_width; ++column) {
            if (!dark(column, row))
                continue;
            left = std::min(left, column);
            right = std::max(right, column);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    if (right < 0)
        return std::nullopt;
    return Rect(m_x + left, m_y + top, right - left + 1, bottom - top + 1);
}

} // namespace veln::test
