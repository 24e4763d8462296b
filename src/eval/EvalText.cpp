#include "eval/EvalText.h"

namespace veln::EvalText {

std::vector<std::string> splitAt(std::string_view s, std::string_view separators)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= s.size()) {
        const std::size_t end = s.find_first_of(separators, start);
        const std::size_t stop = end == std::string_view::npos ? s.size() : end;
        if (stop > start)
            pieces.emplace_back(s.substr(start, stop - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return pieces;
}

std::vector<std::string> runsOf(std::string_view s, text::CodePointTest isWordCharacter)
{
    std::vector<std::string> runs;
    std::string current;
    for (const auto& ch : text::graphemes(s)) {
        if (text::firstCharacterIs(ch, isWordCharacter)) {
            current += ch;
        } else if (!current.empty()) {
            runs.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty())
        runs.push_back(std::move(current));
    return runs;
}

bool isLetterOrNumber(char32_t cp)
{
    return text::isLetter(cp) || text::isNumber(cp);
}

std::string trimSpacesOnly(std::string_view s)
{
    return text::trimmedWhere(s, [](char32_t cp) { return text::isWhitespace(cp) && !text::isNewline(cp); });
}

std::string stripPunctuation(std::string_view s)
{
    return text::trimmedWhere(s, [](char32_t cp) { return !text::isAlphanumeric(cp); });
}

} // namespace veln::EvalText
