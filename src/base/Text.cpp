#include "base/Text.h"

#include <unicode/brkiter.h>
#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace veln::text {

namespace {

bool isTrail(unsigned char b, unsigned char lo = 0x80, unsigned char hi = 0xBF)
{
    return b >= lo && b <= hi;
}

// One character break iterator per thread, re-pointed at each string through a UTF-8 UText so
// that boundaries come back as byte offsets and nothing is converted or allocated per call.
class GraphemeBreaker {
public:
    GraphemeBreaker()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            m_iterator.reset();
    }
    ~GraphemeBreaker() { utext_close(&m_text); }
    GraphemeBreaker(const GraphemeBreaker&) = delete;
    GraphemeBreaker& operator=(const GraphemeBreaker&) = delete;

    // The iterator over `s`, or null when ICU could not build one (then callers fall back to code
    // points). Valid until the next call on this thread.
    icu::BreakIterator* over(std::string_view s)
    {
        if (!m_iterator)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        const char* data = s.empty() ? "" : s.data();
        utext_openUTF8(&m_text, data, static_cast<int64_t>(s.size()), &status);
        if (U_FAILURE(status))
            return nullptr;
        m_iterator->setText(&m_text, status);
        if (U_FAILURE(status))
            return nullptr;
        return m_iterator.get();
    }

private:
    std::unique_ptr<icu::BreakIterator> m_iterator;
    UText m_text = UTEXT_INITIALIZER;
};

icu::BreakIterator* breakerOver(std::string_view s)
{
    thread_local GraphemeBreaker breaker;
    return breaker.over(s);
}

// Between two ASCII characters there is always a cluster boundary except inside CR LF; a boundary
// next to a non-ASCII character needs ICU (combining marks, prepend characters, ZWJ).
bool asciiAt(std::string_view s, std::size_t i)
{
    return static_cast<unsigned char>(s[i]) < 0x80;
}

// Byte offset after the first n clusters when the answer lies in an ASCII stretch, else nothing.
std::optional<std::size_t> asciiPrefixBytes(std::string_view s, std::size_t n)
{
    std::size_t p = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (p == s.size())
            return p;
        if (!asciiAt(s, p))
            return std::nullopt;
        std::size_t q = p + 1;
        if (s[p] == '\r' && q < s.size() && s[q] == '\n')
            ++q;
        p = q;
    }
    if (p < s.size() && !asciiAt(s, p))
        return std::nullopt;
    return p;
}

std::optional<std::size_t> asciiSuffixStart(std::string_view s, std::size_t n)
{
    std::size_t p = s.size();
    for (std::size_t k = 0; k < n; ++k) {
        if (p == 0)
            return 0;
        if (!asciiAt(s, p - 1))
            return std::nullopt;
        std::size_t start = p - 1;
        if (s[start] == '\n' && start > 0 && s[start - 1] == '\r')
            --start;
        p = start;
    }
    if (p > 0 && !asciiAt(s, p - 1))
        return std::nullopt;
    return p;
}

std::size_t codePointPrefixBytes(std::string_view s, std::size_t n)
{
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < s.size(); ++k)
        nextCodePoint(s, i);
    return i;
}

bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Start of the code point that ends at `end` (end > 0), following the decoder's rules.
std::size_t previousCodePointStart(std::string_view s, std::size_t end)
{
    // A well-formed sequence is at most 4 bytes; try the longest candidate start that decodes to a
    // sequence ending exactly at `end`.
    const std::size_t lowest = end >= 4 ? end - 4 : 0;
    for (std::size_t start = lowest; start < end; ++start) {
        if (isContinuation(s[start]))
            continue;
        std::size_t i = start;
        nextCodePoint(s, i);
        if (i == end)
            return start;
    }
    return end - 1;
}

std::string repairedIfNeeded(std::string_view s)
{
    return isValidUtf8(s) ? std::string(s) : repairUtf8(s);
}

enum class CaseOp { lower, upper, fold };

std::string mapCase(std::string_view input, CaseOp op)
{
    if (isAscii(input)) {
        std::string out(input);
        for (char& c : out) {
            if (op == CaseOp::upper) {
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            } else if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return out;
    }
    const std::string s = repairedIfNeeded(input);
    std::string out;
    out.reserve(s.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    const icu::StringPiece piece(s.data(), static_cast<int32_t>(s.size()));
    switch (op) {
    case CaseOp::lower:
        icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
        break;
    case CaseOp::upper:
        icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
        break;
    case CaseOp::fold:
        icu::CaseMap::utf8Fold(U_FOLD_CASE_DEFAULT, piece, sink, nullptr, status);
        break;
    }
    // ICU fails only on absurd sizes or missing data; the unmapped text beats losing it.
    if (U_FAILURE(status))
        return s;
    return out;
}

} // namespace

// ---- UTF-8 decoding and repair -------------------------------------------------------------

char32_t nextCodePoint(std::string_view s, std::size_t& i)
{
    const auto byteAt = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byteAt(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t need = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0)
            lo = 0xA0;
        else if (lead == 0xED)
            hi = 0x9F; // D800..DFFF are not characters
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0)
            lo = 0x90;
        else if (lead == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        ++i;
        return replacementCharacter;
    }
    std::size_t k = i + 1;
    for (std::size_t t = 0; t < need; ++t, ++k) {
        // Only the first continuation byte has a narrowed range.
        const bool ok = k < s.size() && (t == 0 ? isTrail(byteAt(k), lo, hi) : isTrail(byteAt(k)));
        if (!ok) {
            i = k; // the maximal subpart: the lead and the continuation bytes that fitted
            return replacementCharacter;
        }
        cp = (cp << 6) | (byteAt(k) & 0x3F);
    }
    i = k;
    return cp;
}

void appendCodePoint(std::string& out, char32_t cp)
{
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        cp = replacementCharacter;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool isAscii(std::string_view s)
{
    unsigned char any = 0;
    for (char c : s)
        any |= static_cast<unsigned char>(c);
    return any < 0x80;
}

bool isValidUtf8(std::string_view s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        if (asciiAt(s, i)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(s, i);
        // A real U+FFFD in the text is three bytes EF BF BD; a replacement for bad input is not.
        if (cp == replacementCharacter && s.substr(start, i - start) != "\xEF\xBF\xBD")
            return false;
    }
    return true;
}

std::string repairUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(s, i);
        if (cp == replacementCharacter)
            appendCodePoint(out, cp);
        else
            out.append(s.substr(start, i - start));
    }
    return out;
}

// ---- Characters -------------------------------------------------------------------------------

std::size_t graphemeCount(std::string_view s)
{
    if (isAscii(s)) {
        std::size_t pairs = 0;
        for (std::size_t i = 1; i < s.size(); ++i)
            pairs += (s[i - 1] == '\r' && s[i] == '\n') ? 1 : 0;
        return s.size() - pairs;
    }
    icu::BreakIterator* it = breakerOver(s);
    if (!it) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < s.size(); ++count)
            nextCodePoint(s, i);
        return count;
    }
    std::size_t count = 0;
    it->first();
    while (it->next() != icu::BreakIterator::DONE)
        ++count;
    return count;
}

std::size_t graphemePrefixBytes(std::string_view s, std::size_t n)
{
    if (auto fast = asciiPrefixBytes(s, n))
        return *fast;
    icu::BreakIterator* it = breakerOver(s);
    if (!it)
        return codePointPrefixBytes(s, n);
    it->first();
    for (std::size_t k = 0; k < n; ++k) {
        const int32_t p = it->next();
        if (p == icu::BreakIterator::DONE)
            return s.size();
    }
    return static_cast<std::size_t>(it->current());
}

std::size_t graphemeSuffixStart(std::string_view s, std::size_t n)
{
    if (auto fast = asciiSuffixStart(s, n))
        return *fast;
    icu::BreakIterator* it = breakerOver(s);
    if (!it) {
        std::size_t p = s.size();
        for (std::size_t k = 0; k < n && p > 0; ++k)
            p = previousCodePointStart(s, p);
        return p;
    }
    it->last();
    for (std::size_t k = 0; k < n; ++k) {
        const int32_t p = it->previous();
        if (p == icu::BreakIterator::DONE)
            return 0;
    }
    return static_cast<std::size_t>(it->current());
}

std::string graphemePrefix(std::string_view s, std::size_t n)
{
    return std::string(s.substr(0, graphemePrefixBytes(s, n)));
}

std::string graphemeSuffix(std::string_view s, std::size_t n)
{
    return std::string(s.substr(graphemeSuffixStart(s, n)));
}

std::string dropFirstGraphemes(std::string_view s, std::size_t n)
{
    return std::string(s.substr(graphemePrefixBytes(s, n)));
}

std::string dropLastGraphemes(std::string_view s, std::size_t n)
{
    return std::string(s.substr(0, graphemeSuffixStart(s, n)));
}

std::vector<std::string> graphemes(std::string_view s)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t length = graphemePrefixBytes(s.substr(start), 1);
        out.emplace_back(s.substr(start, length));
        start += length;
    }
    return out;
}

std::string firstCharacter(std::string_view s)
{
    return graphemePrefix(s, 1);
}

std::string lastCharacter(std::string_view s)
{
    return graphemeSuffix(s, 1);
}

// ---- UTF-16 -----------------------------------------------------------------------------------

std::size_t utf16Length(std::string_view s)
{
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        if (asciiAt(s, i)) {
            ++i;
            ++units;
            continue;
        }
        units += nextCodePoint(s, i) > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::size_t utf16OffsetToByte(std::string_view s, std::size_t utf16Offset)
{
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < s.size() && units < utf16Offset) {
        std::size_t next = i;
        const std::size_t width = nextCodePoint(s, next) > 0xFFFF ? 2 : 1;
        if (units + width > utf16Offset)
            return i; // inside a surrogate pair
        units += width;
        i = next;
    }
    return i;
}

std::size_t byteOffsetToUtf16(std::string_view s, std::size_t byteOffset)
{
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t next = i;
        const std::size_t width = nextCodePoint(s, next) > 0xFFFF ? 2 : 1;
        if (next > byteOffset)
            break;
        units += width;
        i = next;
    }
    return units;
}

std::string utf16Substring(std::string_view s, std::size_t utf16Begin, std::size_t utf16End)
{
    std::string out;
    if (utf16Begin >= utf16End)
        return out;
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < s.size() && units < utf16End) {
        if (asciiAt(s, i)) {
            // A stretch of ASCII: one unit per byte, copied in one piece.
            std::size_t j = i;
            while (j < s.size() && units + (j - i) < utf16End && asciiAt(s, j))
                ++j;
            const std::size_t from = std::max(units, utf16Begin);
            const std::size_t to = units + (j - i);
            if (to > from)
                out.append(s.substr(i + (from - units), to - from));
            units = to;
            i = j;
            continue;
        }
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(s, i);
        const std::size_t width = cp > 0xFFFF ? 2 : 1;
        const std::size_t from = std::max(units, utf16Begin);
        const std::size_t to = std::min(units + width, utf16End);
        if (to > from) {
            if (to - from < width || cp == replacementCharacter)
                appendCodePoint(out, replacementCharacter); // half a pair, or ill-formed input
            else
                out.append(s.substr(start, i - start));
        }
        units += width;
    }
    return out;
}

std::string utf16Prefix(std::string_view s, std::size_t utf16Offset)
{
    return utf16Substring(s, 0, utf16Offset);
}

// ---- Case mapping -----------------------------------------------------------------------------

std::string lowercased(std::string_view s)
{
    return mapCase(s, CaseOp::lower);
}

std::string uppercased(std::string_view s)
{
    return mapCase(s, CaseOp::upper);
}

std::string caseFolded(std::string_view s)
{
    return mapCase(s, CaseOp::fold);
}

std::string uppercasedFirst(std::string_view s)
{
    const std::size_t first = graphemePrefixBytes(s, 1);
    return uppercased(s.substr(0, first)) + std::string(s.substr(first));
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle)
{
    return caseFolded(haystack).find(caseFolded(needle)) != std::string::npos;
}

// ---- Character classes ------------------------------------------------------------------------

namespace {
// Typing runs these on every character of the text around the caret, so ASCII answers come from
// a constant table (checked against ICU by the tests) instead of a property lookup.
constexpr uint32_t asciiCategory(char32_t c)
{
    if (c < 0x20 || c == 0x7F)
        return U_GC_CC_MASK;
    if (c == ' ')
        return U_GC_ZS_MASK;
    if (c >= '0' && c <= '9')
        return U_GC_ND_MASK;
    if (c >= 'A' && c <= 'Z')
        return U_GC_LU_MASK;
    if (c >= 'a' && c <= 'z')
        return U_GC_LL_MASK;
    switch (c) {
    case '$': return U_GC_SC_MASK;
    case '+': case '<': case '=': case '>': case '|': case '~': return U_GC_SM_MASK;
    case '^': case '`': return U_GC_SK_MASK;
    case '(': case '[': case '{': return U_GC_PS_MASK;
    case ')': case ']': case '}': return U_GC_PE_MASK;
    case '-': return U_GC_PD_MASK;
    case '_': return U_GC_PC_MASK;
    default: return U_GC_PO_MASK; // ! " # % & ' * , . / : ; ? @ backslash
    }
}

struct AsciiClasses {
    uint32_t categories[128] = {};
    bool whitespace[128] = {};
    constexpr AsciiClasses()
    {
        for (char32_t c = 0; c < 128; ++c) {
            categories[c] = asciiCategory(c);
            whitespace[c] = (c >= 0x09 && c <= 0x0D) || c == ' ';
        }
    }
};

constexpr AsciiClasses g_ascii;

const AsciiClasses& ascii()
{
    return g_ascii;
}

uint32_t categoryMask(char32_t cp)
{
    if (cp < 128)
        return ascii().categories[cp];
    return U_GET_GC_MASK(static_cast<UChar32>(cp));
}
} // namespace

bool isLetter(char32_t cp)
{
    return (categoryMask(cp) & U_GC_L_MASK) != 0;
}

bool isUppercase(char32_t cp)
{
    return (categoryMask(cp) & (U_GC_LU_MASK | U_GC_LT_MASK)) != 0;
}

bool isLowercase(char32_t cp)
{
    return (categoryMask(cp) & U_GC_LL_MASK) != 0;
}

bool isDigit(char32_t cp)
{
    return (categoryMask(cp) & U_GC_ND_MASK) != 0;
}

bool isNumber(char32_t cp)
{
    return (categoryMask(cp) & U_GC_N_MASK) != 0;
}

bool isWhitespace(char32_t cp)
{
    if (cp < 128)
        return ascii().whitespace[cp];
    return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

bool isNewline(char32_t cp)
{
    return (cp >= 0x0A && cp <= 0x0D) || cp == 0x85 || cp == 0x2028 || cp == 0x2029;
}

std::string singleLine(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t start = i;
        const char32_t cp = nextCodePoint(s, i);
        if (isNewline(cp))
            out += ' ';
        else
            out.append(s.substr(start, i - start));
    }
    return out;
}

bool isPunctuation(char32_t cp)
{
    return (categoryMask(cp) & U_GC_P_MASK) != 0;
}

bool isSymbol(char32_t cp)
{
    return (categoryMask(cp) & U_GC_S_MASK) != 0;
}

bool isAlphanumeric(char32_t cp)
{
    return (categoryMask(cp) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

std::optional<char32_t> firstCodePoint(std::string_view s)
{
    if (s.empty())
        return std::nullopt;
    std::size_t i = 0;
    return nextCodePoint(s, i);
}

std::optional<char32_t> lastCodePoint(std::string_view s)
{
    if (s.empty())
        return std::nullopt;
    std::size_t i = previousCodePointStart(s, s.size());
    return nextCodePoint(s, i);
}

bool firstCharacterIs(std::string_view s, CodePointTest test)
{
    const auto cp = firstCodePoint(s);
    return cp && test(*cp);
}

bool lastCharacterIs(std::string_view s, CodePointTest test)
{
    const auto cp = firstCodePoint(s.substr(graphemeSuffixStart(s, 1)));
    return cp && test(*cp);
}

std::u32string toCodePoints(std::string_view s)
{
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();)
        out.push_back(nextCodePoint(s, i));
    return out;
}

// ---- Trimming and splitting -------------------------------------------------------------------

std::string trimmedWhere(std::string_view s, CodePointTest test)
{
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t next = begin;
        if (!test(nextCodePoint(s, next)))
            break;
        begin = next;
    }
    std::size_t end = s.size();
    while (end > begin) {
        const std::size_t start = previousCodePointStart(s, end);
        std::size_t i = start;
        if (!test(nextCodePoint(s, i)))
            break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

std::string trimmed(std::string_view s)
{
    return trimmedWhere(s, isWhitespace);
}

std::vector<std::string> splitWhere(std::string_view s, CodePointTest isSeparator)
{
    std::vector<std::string> out;
    std::size_t pieceStart = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t start = i;
        if (isSeparator(nextCodePoint(s, i))) {
            if (start > pieceStart)
                out.emplace_back(s.substr(pieceStart, start - pieceStart));
            pieceStart = i;
        }
    }
    if (s.size() > pieceStart)
        out.emplace_back(s.substr(pieceStart));
    return out;
}

std::vector<std::string> words(std::string_view s)
{
    return splitWhere(s, isWhitespace);
}

} // namespace veln::text
