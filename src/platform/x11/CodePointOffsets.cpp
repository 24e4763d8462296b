#include "platform/x11/CodePointOffsets.h"

namespace veln::x11::CodePointOffsets {

namespace {

// Length of the UTF-8 sequence that starts with `lead`; stray continuation bytes count alone so
// broken text still advances.
int sequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

} // namespace

std::int64_t toUtf16(std::string_view text, std::int64_t codePoints)
{
    std::int64_t units = 0;
    std::size_t i = 0;
    for (std::int64_t n = 0; n < codePoints && i < text.size(); ++n) {
        const int len = sequenceLength(static_cast<unsigned char>(text[i]));
        units += len == 4 ? 2 : 1;
        i += static_cast<std::size_t>(len);
    }
    return units;
}

std::int64_t fromUtf16(std::string_view text, std::int64_t utf16)
{
    std::int64_t units = 0;
    std::int64_t codePoints = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const int len = sequenceLength(static_cast<unsigned char>(text[i]));
        const int width = len == 4 ? 2 : 1;
        if (units + width > utf16)
            break;
        units += width;
        i += static_cast<std::size_t>(len);
        ++codePoints;
    }
    return codePoints;
}

std::int64_t codePointCount(std::string_view text)
{
    std::int64_t n = 0;
    for (std::size_t i = 0; i < text.size(); i += static_cast<std::size_t>(sequenceLength(static_cast<unsigned char>(text[i]))))
        ++n;
    return n;
}

} // namespace veln::x11::CodePointOffsets
