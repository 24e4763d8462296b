#include "context/ContextText.h"

#include "base/Text.h"

#include <algorithm>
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
    auto close = [&](std::size_t end) {
        std::string_view run = lowered.substr(runStart, end - runStart);
        emit(run, text::isAscii(run) ? run.size() : text::graphemeCount(run));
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
            }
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
