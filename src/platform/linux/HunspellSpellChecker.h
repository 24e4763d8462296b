// The spell checker on a Hunspell dictionary (the Debian hunspell-en-us files). Spelling checks
// ask Hunspell; completions come from the dictionary's own word list, most common words first
// (WordCommonness: the dictionary carries no word frequencies). The word list and the lists of how
// common words are are read once, on a worker thread started by the constructor, so the first
// keystroke does not wait for them. Main thread.
#pragma once

#include "platform/SpellChecker.h"
#include "platform/linux/WordCommonness.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

class Hunspell;

namespace veln::linux_platform {

class HunspellSpellChecker final : public SpellChecker {
public:
    // Most completions one call answers.
    static constexpr std::size_t kMaxCompletions = 50;

    HunspellSpellChecker(std::filesystem::path affFile, std::filesystem::path dicFile,
                         WordCommonness::Lists commonness = WordCommonness::Lists::installed());
    ~HunspellSpellChecker() override;
    HunspellSpellChecker(const HunspellSpellChecker&) = delete;
    HunspellSpellChecker& operator=(const HunspellSpellChecker&) = delete;

    // The first English dictionary found in `folder` (en_US, then en_GB, then any en_*); nothing
    // when none is installed.
    static std::shared_ptr<HunspellSpellChecker> makeEnglish(
        const std::filesystem::path& folder = "/usr/share/hunspell",
        const WordCommonness::Lists& commonness = WordCommonness::Lists::installed());

    bool isUsable() const { return m_hunspell != nullptr; }

    std::optional<std::vector<std::string>> completions(std::string_view text, Range partialRange,
                                                        std::string_view language) override;
    std::optional<Range> checkSpelling(std::string_view text, std::size_t start) override;

    // The order of completions: when the partial word starts in lower case, words written all in
    // lower case come before names and acronyms; then the more common word first; then fewer
    // characters (the nearest completion, where the lists tell two words apart no further, or are
    // not installed); then alphabetical. The answer takes the partial word's capitals: "Acc" gives
    // "Accommodate", "ACC" gives "ACCOMMODATE".
    struct Candidate {
        std::string lowered;
        std::string word;
        std::size_t characters = 0;
        bool hasCapitals = false;
        std::uint32_t commonness = WordCommonness::kUnknown;
    };
    static bool completionRank(const Candidate& a, const Candidate& b, bool preferLowerCase);

    // The offerable words of a .dic file with how common each is, sorted by `lowered` so the words
    // of one prefix are one range.
    static std::vector<Candidate> loadWords(const std::filesystem::path& dicFile,
                                            const WordCommonness::Lists& commonness);

private:
    const std::vector<Candidate>& words();

    std::unique_ptr<Hunspell> m_hunspell;
    std::future<std::vector<Candidate>> m_pendingWords;
    std::vector<Candidate> m_words;
    bool m_wordsLoaded = false;
};

} // namespace veln::linux_platform
