// The self-introduction and name tests of the situation composer, also used by the instant layer
// and the suggestion cleaner.
#include "base/Text.h"
#include "context/SituationComposer.h"


#include <array>
#include <vector>

namespace veln::SituationComposer {

namespace {

constexpr std::size_t kIntroTail = 40;

// Tested in this order against the lower-cased tail; a trailing blank belongs to the phrase.
constexpr std::array<std::string_view, 21> kSelfIntroPhrases{
    "my name is", "my name's", "i'm ",     "i am ",   "i work",       "i'm a ",   "i'm an ",
    "this is ",   "call me ",  "about me", "i build", "i run",        "i make",   "i'm the ",
    "regards,",   "kind regards", "best,", "sincerely", "yours,",     "cheers,",  "thanks,\n",
};

using Pattern = std::vector<std::string_view>;

std::vector<std::string> splitWords(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == ' ' || text[i] == ',' || text[i] == '.' || text[i] == '\n') {
            if (i > start)
                words.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return words;
}

bool isNotAlphanumeric(char32_t c)
{
    return !text::isAlphanumeric(c);
}

// The trimmed written word after the first match of any pattern, at least two characters long.
std::optional<std::string> wordAfter(const std::vector<Pattern>& patterns, const std::vector<std::string>& written,
                                     const std::vector<std::string>& lowered)
{
    const std::size_t count = lowered.size();
    for (const Pattern& pattern : patterns) {
        const std::size_t length = pattern.size();
        if (length == 0 || length >= count)
            continue;
        for (std::size_t j = 0; j + length < count; ++j) {
            bool match = true;
            for (std::size_t k = 0; k < length && match; ++k)
                match = lowered[j + k] == pattern[k];
            if (!match)
                continue;
            std::string name = text::trimmedWhere(written[j + length], isNotAlphanumeric);
            if (text::graphemeCount(name) >= 2)
                return name;
        }
    }
    return std::nullopt;
}

} // namespace

bool isSelfIntro(std::string_view text)
{
    // Only the tail is lower-cased; a few characters more give context-dependent mappings (a final
    // sigma) what precedes them.
    std::string tail = text::graphemeSuffix(text::lowercased(text::graphemeSuffix(text, kIntroTail + 8)), kIntroTail);
    for (std::string_view phrase : kSelfIntroPhrases) {
        if (tail.find(phrase) != std::string::npos)
            return true;
    }
    return false;
}

std::optional<std::string> extractName(std::string_view text)
{
    // Lower-casing word by word keeps position i of both lists on the same written word.
    std::vector<std::string> written = splitWords(text);
    std::vector<std::string> lowered;
    lowered.reserve(written.size());
    for (const std::string& word : written)
        lowered.push_back(text::lowercased(word));

    static const std::vector<Pattern> namePatterns{{"called"}, {"named"}, {"name", "is"}, {"name's"}};
    if (auto name = wordAfter(namePatterns, written, lowered))
        return text::uppercasedFirst(*name);

    // After "I'm" or "I am" only a capitalised word is taken as a name ("I'm tired" is not).
    static const std::vector<Pattern> selfPatterns{{"i'm"}, {"i", "am"}};
    if (auto name = wordAfter(selfPatterns, written, lowered); name && text::firstCharacterIs(*name, text::isUppercase))
        return text::uppercasedFirst(*name);
    return std::nullopt;
}

} // namespace veln::SituationComposer
