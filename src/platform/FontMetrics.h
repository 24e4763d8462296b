// Text measurement with the system font, for estimating where a caret sits when an application
// cannot say. Any thread.
#pragma once

#include <string_view>

namespace veln {

class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    // Width in points of one line of UTF-8 text in the system font of the given size.
    virtual double systemFontWidth(std::string_view text, double pointSize) const = 0;
    // Height in points of one line of the system font of the given size (a label's fitting height).
    virtual double systemFontLineHeight(double pointSize) const = 0;
};

} // namespace veln
