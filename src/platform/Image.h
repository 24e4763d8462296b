// An image as the platform layer passes it around: where it came from, its size in points and how
// the menu bar should draw it. A value type.
#pragma once

#include <string>

namespace veln {

struct Image {
    std::string source;  // a file path, or "symbol:<name>" for a system symbol
    double width = 0;
    double height = 0;
    // A template image is drawn in the menu bar's own colour; a non-template one keeps its colours.
    bool isTemplate = false;
    std::string accessibilityDescription;
    bool operator==(const Image&) const = default;
};

} // namespace veln
