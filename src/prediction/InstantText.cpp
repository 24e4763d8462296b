#include "prediction/InstantText.h"

#include <unicode/locid.h>
#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace veln::InstantText {

namespace {

bool isAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One character break iterator per thread; opening one costs far more than a keystroke may.
class GraphemeIterator {
public:
    GraphemeIterator()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_iter = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
        if (U_FAILURE(status))
            m_iter = nullptr;
    }
    ~GraphemeIterator()
    {
        if (m_iter)
            ubrk_close(m_iter);
        utext_close(m_text);
    }
    GraphemeIterator(const GraphemeIterator&) = delete;
    GraphemeIterator& operator=(const GraphemeIterator&) = delete;

    // Byte offsets of every boundary of `s`, starting with 0 and ending with s.size().
    std::vector<std::size_t> boundaries(std::string_view s)
    {
        std::vector<std::size_t> out;
        out.push_back(0);
        if (s.empty())
            return out;
        if (!bind(s)) {
            // Without ICU fall back to scalars so callers still get sane cuts.
            for (std::size_t i = 0; i < s.size();) {
                i += decodeAt(s, i).length;
                out.push_back(i);
            }
            return out;
        }
        for (int32_t pos = ubrk_next(m_iter); pos != UBRK_DONE; pos = ubrk_next(m_iter))
            out.push_back(static_cast<std::size_t>(pos));
        if (out.back() != s.size())
            out.push_back(s.size());
        return out;
    }

private:
    bool bind(std::string_view s)
    {
        if (!m_iter)
            return false;
        UErrorCode status = U_ZERO_ERROR;
        m_text = utext_openUTF8(m_text, s.data(), static_cast<int64_t>(s.size()), &status);
        if (U_FAILURE(status))
            return false;
        ubrk_setUText(m_iter, m_text, &status);
        return U_SUCCESS(status);
    }

    UBreakIterator* m_iter = nullptr;
    UText* m_text = nullptr;
};

GraphemeIterator& iterator()
{
    thread_local GraphemeIterator it;
    return it;
}

// ASCII text breaks between every byte except inside CR LF.
std::vector<std::size_t> asciiBoundaries(std::string_view s)
{
    std::vector<std::size_t> out;
    out.reserve(s.size() + 1);
    out.push_back(0);
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
            continue;
        out.push_back(i + 1);
    }
    return out;
}

std::vector<std::size_t> boundariesOf(std::string_view s)
{
    return isAscii(s) ? asciiBoundaries(s) : iterator().boundaries(s);
}

std::size_t scalarStartAtOrBefore(std::string_view s, std::size_t offset)
{
    while (offset > 0 && offset < s.size() && (static_cast<unsigned char>(s[offset]) & 0xC0) == 0x80)
        --offset;
    return offset;
}

} // namespace

Scalar decodeAt(std::string_view s, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80)
        return {b0, 1};
    std::size_t len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return {0xFFFD, 1};
    }
    if (i + len > s.size())
        return {0xFFFD, 1};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80)
            return {0xFFFD, 1};
        cp = (cp << 6) | (b & 0x3F);
    }
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return {0xFFFD, 1};
    return {cp, len};
}

Scalar lastScalar(std::string_view s)
{
    std::size_t start = s.size() - 1;
    std::size_t steps = 0;
    while (start > 0 && steps < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) {
        --start;
        ++steps;
    }
    const Scalar sc = decodeAt(s, start);
    if (start + sc.length != s.size())
        return {0xFFFD, 1};
    return sc;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::vector<std::string_view> characters(std::string_view s)
{
    const auto b = boundariesOf(s);
    std::vector<std::string_view> out;
    out.reserve(b.size());
    for (std::size_t i = 0; i + 1 < b.size(); ++i)
        out.push_back(s.substr(b[i], b[i + 1] - b[i]));
    return out;
}

std::size_t characterCount(std::string_view s)
{
    if (isAscii(s)) {
        std::size_t crlf = 0;
        for (std::size_t i = 0; i + 1 < s.size(); ++i)
            crlf += (s[i] == '\r' && s[i + 1] == '\n') ? 1 : 0;
        return s.size() - crlf;
    }
    return boundariesOf(s).size() - 1;
}

std::string_view firstCharacters(std::string_view s, std::size_t n)
{
    // Characters are at most a few dozen bytes; look at a growing head instead of the whole text.
    std::size_t window = n * 8 + 64;
    while (true) {
        const bool whole = window >= s.size();
        std::size_t end = whole ? s.size() : window;
        while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80)
            ++end;
        const auto head = s.substr(0, end);
        const auto b = boundariesOf(head);
        // The last boundary of a cut head may be false; b[n] is trusted only when it is not the last.
        if (b.size() - 1 > n)
            return s.substr(0, b[n]);
        if (whole)
            return s;
        window *= 2;
    }
}

std::string_view lastCharacters(std::string_view s, std::size_t n)
{
    if (n == 0)
        return s.substr(s.size());
    std::size_t window = n * 8 + 64;
    while (true) {
        const bool whole = window >= s.size();
        const std::size_t start = whole ? 0 : scalarStartAtOrBefore(s, s.size() - window);
        const auto tail = s.substr(start);
        const auto b = boundariesOf(tail);
        const std::size_t count = b.size() - 1;
        // The first boundary of a cut tail may be false; need one character to spare.
        if (count > n || (whole && count >= n))
            return tail.substr(b[count - n]);
        if (whole)
            return s;
        window *= 2;
    }
}

std::string_view dropFirstCharacters(std::string_view s, std::size_t n)
{
    return s.substr(firstCharacters(s, n).size());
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
    // The byte prefix must end where a character of `s` ends.
    const std::size_t from = scalarStartAtOrBefore(s, prefix.size() > 64 ? prefix.size() - 64 : 0);
    const auto around = s.substr(from, std::min(s.size() - from, prefix.size() - from + 64));
    const auto b = boundariesOf(around);
    return std::find(b.begin(), b.end(), prefix.size() - from) != b.end();
}

std::string lower(std::string_view s)
{
    if (isAscii(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::size_t utf16Length(std::string_view s)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size();) {
        const Scalar sc = decodeAt(s, i);
        n += sc.value >= 0x10000 ? 2 : 1;
        i += sc.length;
    }
    return n;
}

bool isAlphanumeric(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
    return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

bool isLetterScalar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

bool isWhitespace(char32_t c)
{
    if (c == ' ' || c == '\t')
        return true;
    return c >= 0x80 && u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool isNewline(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceOrNewline(char32_t c)
{
    return isWhitespace(c) || isNewline(c);
}

bool isPunctuation(char32_t c)
{
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0;
}

bool isLetterCharacter(std::string_view character)
{
    if (character.empty())
        return false;
    return u_isUAlphabetic(static_cast<UChar32>(decodeAt(character, 0).value)) != 0;
}

bool isNumberCharacter(std::string_view character)
{
    if (character.empty())
        return false;
    const auto cp = static_cast<UChar32>(decodeAt(character, 0).value);
    return u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isDecimalDigitCharacter(std::string_view character)
{
    return !character.empty() && u_isdigit(static_cast<UChar32>(decodeAt(character, 0).value)) != 0;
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
    return trimScalars(s, isWhitespace);
}

std::string_view trimWhitespaceAndNewlines(std::string_view s)
{
    return trimScalars(s, isWhitespaceOrNewline);
}

std::string_view trimPunctuation(std::string_view s)
{
    return trimScalars(s, isPunctuation);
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

} // namespace veln::InstantText
