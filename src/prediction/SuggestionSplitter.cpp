#include "prediction/SuggestionSplitter.h"

namespace veln::SuggestionSplitter {

std::string firstWord(std::string_view s)
{
    const std::size_t wordStart = s.find_first_not_of(' ');
    if (wordStart == std::string_view::npos)
        return std::string(s);
    const std::size_t wordEnd = s.find(' ', wordStart);
    if (wordEnd == std::string_view::npos)
        return std::string(s);
    return std::string(s.substr(0, wordEnd)) + " ";
}

} // namespace veln::SuggestionSplitter
