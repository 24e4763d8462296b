#include "context/ContextText.h"

#include "base/Text.h"

#include <algorithm>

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
    std::string run;
    std::size_t characters = 0;
    for (const std::string& character : text::graphemes(lowered)) {
        std::size_t index = 0;
        char32_t c = text::nextCodePoint(character, index);
        if (text::isLetter(c) || text::isNumber(c)) {
            run += character;
            ++characters;
        } else if (characters > 0) {
            emit(std::string_view(run), characters);
            run.clear();
            characters = 0;
        }
    }
    if (characters > 0)
        emit(std::string_view(run), characters);
}

} // namespace

std::string trimSpaces(std::string_view text)
{
    return text::trimmedWhere(text, isSpace);
}

WordSet wordSet(std::string_view text)
{
    std::string lowered = text::lowercased(text);
    WordSet words;
    forEachRun(lowered, [&](std::string_view run, std::size_t characters) {
        if (characters >= 3)
            words.emplace_back(run);
    });
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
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
