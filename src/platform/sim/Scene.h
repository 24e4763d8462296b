// What the simulated desktop shows in one rectangle, as a list of paint operations in points
// (top-left origin): filled rectangles and lines of text, each clipped to its own rectangle. The
// screen capture builds one on the main thread and renders it elsewhere. A plain value; any thread.
#pragma once

#include "platform/Geometry.h"

#include <string>
#include <variant>
#include <vector>

namespace veln::sim {

struct Colour {
    double red = 0;
    double green = 0;
    double blue = 0;
};

struct SceneFill {
    Rect rect;
    Colour colour;
};

struct SceneText {
    // Top left of the line's box; the baseline sits one font ascent below.
    Point origin;
    double fontSize = 13;
    std::string text;
    Colour colour;
    Rect clip;
};

struct Scene {
    double width = 0;
    double height = 0;
    std::vector<std::variant<SceneFill, SceneText>> items;
};

} // namespace veln::sim
