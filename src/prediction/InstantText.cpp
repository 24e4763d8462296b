#include "prediction/InstantText.h"

#include "base/Text.h"

#include <algorithm>

namespace veln::InstantText {

namespace {

std::size_t scalarStartAtOrBefore(std::string_view s, std::size_t offset)
{
    while (offset > 0 && offset < s.size() && (static_cast<unsigned char>(s[offset]) & 0xC0) == 0x80)
        --offset;
    return offset;
}

} // namespace

Scalar decodeAt(std::string_view s, std::size_t offset)
{
    std::size_t next = offset;
    const char32_t value = text::nextCodePoint(s, next);
    return {value, next - offset};
}

Scalar lastScalar(std::string_view s)
{
    std::size_t start = s.size() - 1;
    for (std::size_t steps = 0; start > 0 && steps < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80; ++steps)
        --start;
    const Scalar sc = decodeAt(s, start);
    if (start + sc.length != s.size())
        return {text::replacementCharacter, 1};
    return sc;
}

std::vector<std::string_view> characters(std::string_view s)
{
    std::vector<std::string_view> out;
    out.reserve(s.size());
    if (text::isAscii(s)) {
        // Every ASCII byte is a character of its own, except CR LF.
        for (std::size_t i = 0; i < s.size(); ++i) {
            const std::size_t length = (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
            out.push_back(s.substr(i, length));
            i += length - 1;
        }
        return out;
    }
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t length = std::max<std::size_t>(1, text::graphemePrefixBytes(s.substr(pos), 1));
        out.push_back(s.substr(pos, length));
        pos += length;
    }
    return out;
}

std::size_t characterCount(std::string_view s)
{
    return text::graphemeCount(s);
}

std::string_view firstCharacters(std::string_view s, std::size_t n)
{
    return s.substr(0, text::graphemePrefixBytes(s, n));
}

std::string_view lastCharacters(std::string_view s, std::size_t n)
{
    return s.substr(text::graphemeSuffixStart(s, n));
}

std::string_view dropFirstCharacters(std::string_view s, std::size_t n)
{
    return s.substr(text::graphemePrefixBytes(s, n));
}

std::string_view firstCharacter(std::string_view s)
{
    return firstCharacters(s, 1);
}

bool startsWithCharacters(std::string_view s, std::string_view prefix)
{
    if (!startsWith(s, prefix))
        return false;
    if (prefix.size() == s.size() || prefix.empty())
        return true;
    // The byte prefix must end where a character of `s` ends; look only around that point.
    const std::size_t from = scalarStartAtOrBefore(s, prefix.size() > 64 ? prefix.size() - 64 : 0);
    const std::string_view around = s.substr(from, std::min(s.size() - from, prefix.size() - from + 64));
    std::size_t pos = 0;
    const std::size_t target = prefix.size() - from;
    while (pos < target)
        pos += std::max<std::size_t>(1, text::graphemePrefixBytes(around.substr(pos), 1));
    return pos == target;
}

std::string lower(std::string_view s)
{
    return text::lowercased(s);
}

std::size_t utf16Length(std::string_view s)
{
    return text::utf16Length(s);
}

bool isAlphanumeric(char32_t c)
{
    return text::isAlphanumeric(c);
}

bool isLetterScalar(char32_t c)
{
    // Letters and marks: everything alphanumeric that is not a number.
    return text::isAlphanumeric(c) && !text::isNumber(c);
}

bool isLetterCharacter(std::string_view character)
{
    return text::firstCharacterIs(character, text::isLetter);
}

bool isNumberCharacter(std::string_view character)
{
    return text::firstCharacterIs(character, text::isNumber);
}

bool isDecimalDigitCharacter(std::string_view character)
{
    return text::firstCharacterIs(character, text::isDigit);
}

namespace {

template <typename Pred>
std::string_view trimScalars(std::string_view s, Pred pred)
{
    std::size_t start = 0;
    while (start < s.size()) {
        const Scalar sc = decodeAt(s, start);
        if (!pred(sc.value))
            break;
        start += sc.length;
    }
    std::size_t end = s.size();
    while (end > start) {
        const Scalar sc = lastScalar(s.substr(0, end));
        if (!pred(sc.value))
            break;
        end -= sc.length;
    }
    return s.substr(start, end - start);
}

} // namespace

std::string_view trimWhitespace(std::string_view s)
{
    return trimScalars(s, [](char32_t c) { return text::isWhitespace(c) && !text::isNewline(c); });
}

std::string_view trimWhitespaceAndNewlines(std::string_view s)
{
    return trimScalars(s, text::isWhitespace);
}

std::string_view trimPunctuation(std::string_view s)
{
    return trimScalars(s, text::isPunctuation);
}

std::vector<std::string_view> splitSpaces(std::string_view s)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ')
            ++i;
        if (i > start)
            out.push_back(s.substr(start, i - start));
    }
    return out;
}

bool contains(std::string_view haystack, std::string_view needle)
{
    return haystack.find(needle) != std::string_view::npos;
}

bool endsWith(std::string_view s, std::string_view suffix)
{
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool startsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

bool isWordBoundary(char32_t c)
{
    switch (c) {
    case U' ': case U'\n': case U'\t': case U'.': case U',': case U'!': case U'?':
    case U';': case U':': case U')': case U'"': case U'\'': case U']': case U'}':
        return true;
    default:
        return false;
    }
}

} // namespace veln::InstantText
