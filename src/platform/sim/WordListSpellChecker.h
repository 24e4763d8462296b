// A spell checker over a small word list, for tests and the simulated desktop: completions are the
// list's words that extend the partial word, in list order; a word is spelled right when the list
// holds it (ignoring case). Main thread.
#pragma once

#include "platform/SpellChecker.h"

#include <string>
#include <vector>

namespace veln::sim {

class WordListSpellChecker final : public SpellChecker {
public:
    // A few hundred common English words.
    static const std::vector<std::string>& defaultWords();

    explicit WordListSpellChecker(std::vector<std::string> words = defaultWords());

    void setWords(std::vector<std::string> words);
    // How often completions() was asked (tests of callers' memos).
    int completionRequests() const { return m_completionRequests; }

    std::optional<std::vector<std::string>> completions(std::string_view text, Range partialRange,
                                                        std::string_view language) override;
    std::optional<Range> checkSpelling(std::string_view text, std::size_t start) override;

private:
    std::vector<std::string> m_words;
    std::vector<std::string> m_lowered;
    int m_completionRequests = 0;
};

} // namespace veln::sim
