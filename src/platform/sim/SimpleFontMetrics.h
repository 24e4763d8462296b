// Font metrics of the simulated desktop: every character has a fixed share of the point size
// (narrow Latin 0.55, wide East Asian and emoji 1.0, combining marks 0). Simple, but the same
// metrics lay out the simulated fields, so estimates and real answers can be compared. Any thread.
#pragma once

#include "platform/FontMetrics.h"

namespace veln::sim {

class SimpleFontMetrics final : public FontMetrics {
public:
    double systemFontWidth(std::string_view text, double pointSize) const override;
    double systemFontWidth(std::u16string_view text, double pointSize) const;
    double systemFontLineHeight(double pointSize) const override { return lineHeight(pointSize); }
    // Width of one code point.
    static double advance(char32_t c, double pointSize);
    // Line height of the simulated fields for a font size.
    static double lineHeight(double pointSize);
};

} // namespace veln::sim
