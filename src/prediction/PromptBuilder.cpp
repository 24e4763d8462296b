#include "prediction/PromptBuilder.h"

#include "prediction/InstantText.h"

namespace veln {

std::string PromptBuilder::window(std::string_view text) const
{
    // Only the end of the text is looked at, so a long document costs no more than a short one.
    const std::string_view tailWithOneMore = InstantText::lastCharacters(text, maxChars + 1);
    if (InstantText::characterCount(tailWithOneMore) <= maxChars)
        return std::string(text);
    const std::string_view before = InstantText::firstCharacter(tailWithOneMore);
    const std::string_view tail = tailWithOneMore.substr(before.size());
    const std::size_t firstSpace = tail.find(' ');
    if (firstSpace == std::string_view::npos || before == " ")
        return std::string(tail);
    const std::size_t rest = tail.find_first_not_of(' ', firstSpace);
    return rest == std::string_view::npos ? std::string() : std::string(tail.substr(rest));
}

} // namespace veln
