#include "prediction/WordJoint.h"

#include "base/Text.h"
#include "platform/SpellChecker.h"
#include "prediction/NgramModel.h"

namespace veln::WordJoint {

namespace {

// The letters (and apostrophes) at the start of a text.
std::string_view leadingWord(std::string_view s)
{
    std::size_t i = 0;
    std::size_t end = 0;
    while (i < s.size()) {
        const char32_t cp = text::nextCodePoint(s, i);
        if (!text::isLetter(cp) && cp != U'\'' && cp != U'\u2019')
            break;
        end = i;
    }
    return s.substr(0, end);
}

bool spelledRight(SpellChecker& checker, std::string_view word)
{
    return !checker.checkSpelling(word, 0).has_value();
}

} // namespace

std::string spaced(std::string_view typed, std::string reply, SpellChecker* checker)
{
    if (typed.empty() || reply.empty())
        return reply;
    std::size_t i = 0;
    const char32_t first = text::nextCodePoint(reply, i);
    if (!text::isLetter(first) && !text::isNumber(first))
        return reply; // a space, punctuation or a line break of its own
    std::size_t j = typed.size() - 1;
    while (j > 0 && (static_cast<unsigned char>(typed[j]) & 0xC0) == 0x80)
        --j;
    const char32_t last = text::nextCodePoint(typed, j);
    if (text::isWhitespace(last))
        return reply;
    static constexpr std::u32string_view kAfterThese = U".,!?;:\u2026";
    if (kAfterThese.find(last) != std::u32string_view::npos)
        return " " + reply;
    if (!text::isLetter(last))
        return reply;
    if (text::isNumber(first))
        return " " + reply; // "page" + "12"
    if (!checker)
        return reply;
    const std::string typedWord = NgramModel::trailingWord(typed);
    const std::string_view replyWord = leadingWord(reply);
    if (typedWord.empty() || replyWord.empty())
        return reply;
    if (spelledRight(*checker, typedWord) && !spelledRight(*checker, typedWord + std::string(replyWord)))
        return " " + reply;
    return reply;
}

} // namespace veln::WordJoint
