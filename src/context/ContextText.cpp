#include "context/ContextText.h"

#include "base/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace veln::ContextText {

namespace {

bool isSpace(char32_t c)
{
    return text::isWhitespace(c) && !text::isNewline(c);
}

bool isAsciiWordByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether a letter or number always begins a character of its own, whatever surrounds it: then a
// run made only of such code points has as many characters as code points, with no ICU walk. The
// scripts below Hebrew have no letter that joins its neighbour; elsewhere the Unicode property says.
bool standsAlone(char32_t c)
{
    return c < 0x0590
        || u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_OTHER;
}

// Calls emit(run, characters) for each run of letters and digits of already lower-cased text. A
// character belongs to a run when its first code point is a letter or a number.
template <typename Emit>
void forEachRun(std::string_view lowered, Emit emit)
{
    if (text::isAscii(lowered)) {
        std::size_t i = 0;
        while (i < lowered.size()) {
            while (i < lowered.size() && !isAsciiWordByte(static_cast<unsigned char>(lowered[i])))
                ++i;
            std::size_t start = i;
            while (i < lowered.size() && isAsciiWordByte(static_cast<unsigned char>(lowered[i])))
                ++i;
            if (i > start)
                emit(lowered.substr(start, i - start), i - start);
        }
        return;
    }
    // Walk code points: letters and numbers open or continue a run, and marks or a joiner continue
    // the character before them. Only a run that is long enough in code points and not ASCII needs
    // the cluster count.
    std::size_t i = 0;
    std::size_t runStart = 0;
    bool open = false;
    // Whether every code point of the open run begins a character of its own, and how many.
    bool plain = true;
    std::size_t codePoints = 0;
    auto close = [&](std::size_t end) {
        std::string_view run = lowered.substr(runStart, end - runStart);
        emit(run, plain ? codePoints : text::graphemeCount(run));
        open = false;
    };
    while (i < lowered.size()) {
        const std::size_t at = i;
        const char32_t c = text::nextCodePoint(lowered, i);
        const bool word = text::isLetter(c) || text::isNumber(c);
        const bool extends = open && (c == 0x200D || (text::isAlphanumeric(c) && !word));
        if (word || extends) {
            if (!open) {
                runStart = at;
                open = true;
                plain = true;
                codePoints = 0;
            }
            plain = plain && word && standsAlone(c);
            ++codePoints;
        } else if (open) {
            close(at);
        }
    }
    if (open)
        close(lowered.size());
}

} // namespace

std::string trimSpaces(std::string_view text)
{
    return text::trimmedWhere(text, isSpace);
}

WordSet wordSet(std::string_view text)
{
    std::string lowered = text::lowercased(text);
    // Long typed texts repeat their words many times: drop repeats by hash (views into the lowered
    // text, nothing copied) and sort only the distinct words.
    std::unordered_set<std::string_view> seen;
    seen.reserve(lowered.size() / 6 + 8);
    forEachRun(lowered, [&](std::string_view run, std::size_t characters) {
        if (characters >= 3)
            seen.insert(run);
    });
    std::vector<std::string_view> distinct(seen.begin(), seen.end());
    std::sort(distinct.begin(), distinct.end());
    return WordSet(distinct.begin(), distinct.end());
}

std::string normalised(std::string_view text)
{
    std::string lowered = text::lowercased(text);
    std::string out;
    forEachRun(lowered, [&](std::string_view run, std::size_t) {
        if (!out.empty())
            out += ' ';
        out += run;
    });
    return out;
}

std::optional<std::string> normalised(std::string_view text, std::size_t maxBytes)
{
    // Pieces of a few kilobytes, each ended at an ASCII blank or line break: lower-casing never
    // looks across one, and no run of letters spans two pieces, so the joined pieces are the
    // normalised form of the whole. The walk stops as soon as the result is too long.
    constexpr std::size_t kPiece = 4096;
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.size();
        if (text.size() - start > kPiece) {
            end = text.find_first_of(" \t\r\n", start + kPiece);
            if (end == std::string_view::npos)
                end = text.size();
        }
        std::string lowered = text::lowercased(text.substr(start, end - start));
        bool tooLong = false;
        forEachRun(lowered, [&](std::string_view run, std::size_t) {
            if (tooLong)
                return;
            if (!out.empty())
                out += ' ';
            out += run;
            tooLong = out.size() > maxBytes;
        });
        if (tooLong)
            return std::nullopt;
        start = end;
    }
    return out;
}

std::string_view lastLine(std::string_view text)
{
    const void* found = ::memrchr(text.data(), '\n', text.size());
    if (!found)
        return text;
    return text.substr(static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) + 1);
}

std::string_view recentWords(std::string_view text, std::size_t codePoints)
{
    std::size_t start = text.size();
    for (std::size_t n = 0; n < codePoints && start > 0; ++n) {
        --start;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
    }
    if (start == 0)
        return text;
    // Step over the rest of the word the cut fell into.
    while (start < text.size()) {
        std::size_t next = start;
        if (!text::isAlphanumeric(text::nextCodePoint(text, next)))
            break;
        start = next;
    }
    return text.substr(start);
}

std::size_t sharedCount(const WordSet& a, const WordSet& b)
{
    std::size_t shared = 0;
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j) {
            ++i;
        } else if (*j < *i) {
            ++j;
        } else {
            ++shared;
            ++i;
            ++j;
        }
    }
    return shared;
}

} // namespace veln::ContextText
