#include "platform/sim/SimpleFontMetrics.h"

#include "platform/sim/SimText.h"

#include <cmath>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

namespace veln::sim {

namespace {
double share(UChar32 c)
{
    if (c < 0x80)
        return c < 0x20 || c == 0x7F ? 0 : 0.55; // printable ASCII, the common case, without a table lookup
    if (c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0x1F3FB && c <= 0x1F3FF))
        return 0; // joiners, variation selectors, skin tones
    const int8_t type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_CONTROL_CHAR)
        return 0;
    const int width = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    if (width == U_EA_WIDE || width == U_EA_FULLWIDTH || c >= 0x1F000)
        return 1.0;
    return 0.55;
}
} // namespace

double SimpleFontMetrics::systemFontWidth(std::string_view text, double pointSize) const
{
    return systemFontWidth(SimText::fromUtf8(text), pointSize);
}

double SimpleFontMetrics::systemFontWidth(std::u16string_view text, double pointSize) const
{
    double total = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        total += share(c);
    }
    return total * pointSize;
}

double SimpleFontMetrics::advance(char32_t c, double pointSize)
{
    return share(static_cast<UChar32>(c)) * pointSize;
}

double SimpleFontMetrics::lineHeight(double pointSize)
{
    return std::round(pointSize * 1.25);
}

} // namespace veln::sim
