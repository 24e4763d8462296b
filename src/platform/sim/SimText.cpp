#include "platform/sim/SimText.h"

#include <algorithm>
#include <cstring>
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
    // Straight into a result of the exact size, without an intermediate copy: every read of a
    // field's value converts the whole text. A lone surrogate takes the three bytes of U+FFFD, a
    // pair four.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (U16_IS_LEAD(unit) && i + 1 < utf16.size() && U16_IS_TRAIL(utf16[i + 1])) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    std::string out(bytes, '\0');
    char* p = out.data();
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c < 0x80) {
            *p++ = static_cast<char>(c);
            continue;
        }
        if (U16_IS_LEAD(c) && i + 1 < utf16.size() && U16_IS_TRAIL(utf16[i + 1])) {
            c = U16_GET_SUPPLEMENTARY(c, utf16[i + 1]);
            ++i;
        } else if (U16_IS_SURROGATE(c)) {
            c = 0xFFFD;
        }
        if (c < 0x800) {
            *p++ = static_cast<char>(0xC0 | (c >> 6));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *p++ = static_cast<char>(0xE0 | (c >> 12));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *p++ = static_cast<char>(0xF0 | (c >> 18));
            *p++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *p++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *p++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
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

std::size_t firstDifference(std::u16string_view a, std::u16string_view b)
{
    // Whole blocks first: a field's texts before and after a key share almost everything.
    const std::size_t n = std::min(a.size(), b.size());
    constexpr std::size_t block = 1024;
    std::size_t i = 0;
    while (i + block <= n && std::memcmp(a.data() + i, b.data() + i, block * sizeof(char16_t)) == 0)
        i += block;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

} // namespace veln::sim::SimText
