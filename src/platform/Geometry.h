// Plain points, sizes and rectangles in points. Whether y grows down (Accessibility, window list:
// top-left origin) or up (screens, overlay: bottom-left origin) is stated by each user.
#pragma once

#include <algorithm>

namespace veln {

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}
    Rect(Point o, Size s) : origin(o), size(s) {}

    double minX() const { return std::min(origin.x, origin.x + size.width); }
    double maxX() const { return std::max(origin.x, origin.x + size.width); }
    double minY() const { return std::min(origin.y, origin.y + size.height); }
    double maxY() const { return std::max(origin.y, origin.y + size.height); }
    double width() const { return size.width < 0 ? -size.width : size.width; }
    double height() const { return size.height < 0 ? -size.height : size.height; }

    // Rectangles that only touch along an edge do not intersect; empty ones never do.
    bool intersects(const Rect& o) const
    {
        if (width() <= 0 || height() <= 0 || o.width() <= 0 || o.height() <= 0)
            return false;
        return minX() < o.maxX() && o.minX() < maxX() && minY() < o.maxY() && o.minY() < maxY();
    }

    bool operator==(const Rect&) const = default;
};

} // namespace veln
