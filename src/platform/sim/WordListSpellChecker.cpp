#include "platform/sim/WordListSpellChecker.h"

#include "base/Text.h"

#include <algorithm>

namespace veln::sim {

const std::vector<std::string>& WordListSpellChecker::defaultWords()
{
    static const std::vector<std::string> words = {
        "a", "about", "accommodate", "accommodation", "after", "again", "all", "also", "always",
        "an", "and", "any", "are", "around", "as", "ask", "at", "back", "be", "because", "been",
        "before", "best", "better", "between", "both", "but", "by", "call", "came", "can", "come",
        "could", "day", "did", "different", "do", "does", "done", "down", "each", "even", "every",
        "find", "first", "for", "from", "get", "give", "go", "going", "good", "great", "had", "has",
        "have", "he", "hello", "help", "her", "here", "him", "his", "how", "i", "if", "in", "into",
        "is", "it", "its", "just", "know", "last", "let", "like", "little", "long", "look", "made",
        "make", "many", "may", "me", "meeting", "more", "most", "much", "must", "my", "need", "new",
        "next", "no", "not", "now", "of", "on", "one", "only", "or", "other", "our", "out", "over",
        "people", "please", "receive", "right", "said", "same", "see", "she", "should", "so",
        "some", "soon", "still", "such", "take", "tell", "than", "thank", "thanks", "that", "the",
        "their", "them", "then", "there", "these", "they", "thing", "think", "this", "those",
        "through", "time", "to", "today", "tomorrow", "too", "two", "under", "up", "us", "use",
        "very", "want", "was", "way", "we", "week", "well", "were", "what", "when", "where",
        "which", "while", "who", "why", "will", "with", "work", "would", "write", "year", "yes",
        "yesterday", "you", "your",
    };
    return words;
}

WordListSpellChecker::WordListSpellChecker(std::vector<std::string> words)
{
    setWords(std::move(words));
}

void WordListSpellChecker::setWords(std::vector<std::string> words)
{
    m_words = std::move(words);
    m_lowered.clear();
    for (const auto& w : m_words)
        m_lowered.push_back(text::lowercased(w));
}

std::optional<std::vector<std::string>> WordListSpellChecker::completions(std::string_view text, Range partialRange,
                                                                          std::string_view language)
{
    ++m_completionRequests;
    if (language.substr(0, 2) != "en")
        return std::nullopt;
    const auto partial = textOf(text, partialRange);
    if (!partial)
        return std::nullopt;
    const std::string lp = text::lowercased(*partial);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < m_words.size(); ++i)
        if (m_lowered[i].size() > lp.size() && m_lowered[i].compare(0, lp.size(), lp) == 0)
            out.push_back(m_words[i]);
    return out;
}

std::optional<SpellChecker::Range> WordListSpellChecker::checkSpelling(std::string_view text, std::size_t start)
{
    for (const auto& word : wordsFrom(text, start)) {
        const std::string lw = text::lowercased(word.text);
        if (std::find(m_lowered.begin(), m_lowered.end(), lw) == m_lowered.end())
            return word.range;
    }
    return std::nullopt;
}

} // namespace veln::sim
