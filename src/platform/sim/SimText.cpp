#include "platform/sim/SimText.h"

#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace veln::sim::SimText {

std::u16string fromUtf8(std::string_view utf8)
{
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return std::u16string(u.getBuffer(), static_cast<std::size_t>(u.length()));
}

std::string toUtf8(std::u16string_view utf16)
{
    icu::UnicodeString u(utf16.data(), static_cast<int32_t>(utf16.size()));
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::size_t previousBoundary(std::u16string_view text, std::size_t offset)
{
    if (offset == 0)
        return 0;
    if (offset > text.size())
        return text.size();
    std::size_t prev = offset - 1;
    if (prev > 0 && U16_IS_TRAIL(text[prev]) && U16_IS_LEAD(text[prev - 1]))
        --prev;
    return prev;
}

std::size_t nextBoundary(std::u16string_view text, std::size_t offset)
{
    if (offset >= text.size())
        return text.size();
    std::size_t next = offset + 1;
    if (next < text.size() && U16_IS_LEAD(text[offset]) && U16_IS_TRAIL(text[next]))
        ++next;
    return next;
}

} // namespace veln::sim::SimText
