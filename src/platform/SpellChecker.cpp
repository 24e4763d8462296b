#include "platform/SpellChecker.h"

#include "base/Text.h"

namespace veln {

namespace {

bool isApostrophe(char32_t c)
{
    return c == U'\'' || c == 0x2019;
}

std::size_t utf16Units(char32_t c)
{
    return c >= 0x10000 ? 2 : 1;
}

} // namespace

std::vector<SpellChecker::Word> SpellChecker::wordsFrom(std::string_view text, std::size_t start)
{
    std::vector<Word> words;
    std::size_t unit = 0;
    std::size_t i = 0;
    while (i < text.size() && unit < start) {
        unit += utf16Units(text::nextCodePoint(text, i));
    }
    Word current;
    bool hasDigit = false;
    std::size_t trailingApostropheBytes = 0;
    std::size_t trailingApostropheUnits = 0;
    const auto finish = [&] {
        if (!current.text.empty()) {
            current.text.resize(current.text.size() - trailingApostropheBytes);
            current.range.length -= trailingApostropheUnits;
            if (!hasDigit && !current.text.empty())
                words.push_back(current);
        }
        current = Word{};
        hasDigit = false;
        trailingApostropheBytes = trailingApostropheUnits = 0;
    };
    while (i < text.size()) {
        const std::size_t at = i;
        const char32_t cp = text::nextCodePoint(text, i);
        const std::size_t bytes = i - at;
        // Letters with their combining marks; other numbers make the word one to skip.
        const bool digit = text::isNumber(cp);
        const bool letter = !digit && text::isAlphanumeric(cp);
        const bool apostrophe = isApostrophe(cp) && !current.text.empty();
        if (letter || digit || apostrophe) {
            if (current.text.empty())
                current.range.location = unit;
            current.text.append(text, at, bytes);
            current.range.length += utf16Units(cp);
            hasDigit = hasDigit || digit;
            if (apostrophe) {
                trailingApostropheBytes += bytes;
                trailingApostropheUnits += 1;
            } else {
                trailingApostropheBytes = trailingApostropheUnits = 0;
            }
        } else {
            finish();
        }
        unit += utf16Units(cp);
    }
    finish();
    return words;
}

std::optional<std::string> SpellChecker::textOf(std::string_view text, Range range)
{
    std::size_t unit = 0;
    std::size_t i = 0;
    std::size_t begin = std::string_view::npos;
    while (true) {
        if (unit == range.location && begin == std::string_view::npos)
            begin = i;
        if (begin != std::string_view::npos && unit == range.location + range.length)
            return std::string(text.substr(begin, i - begin));
        if (i >= text.size() || unit > range.location + range.length)
            return std::nullopt;
        unit += utf16Units(text::nextCodePoint(text, i));
    }
}

} // namespace veln
