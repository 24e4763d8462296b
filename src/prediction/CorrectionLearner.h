// Learns the user's own typo corrections (a word typed, partly deleted, retyped and finished) and
// offers a one-sentence hint about the word being typed for the model's brief. Kept in
// "corrections.json", rewritten at every learned correction. One shared instance; main thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veln {

class CorrectionLearner {
public:
    struct Entry {
        std::string right;
        std::int64_t count = 0;
        bool operator==(const Entry&) const = default;
    };
    using Map = std::unordered_map<std::string, Entry>;

    static constexpr std::size_t kMaxEntries = 500;
    static constexpr std::size_t kEntriesAfterPrune = 400;
    // 500 pairs of words are kilobytes; a larger "corrections.json" is set aside unread, and a
    // write leaves out the longest pairs rather than pass this, so every written file loads.
    static constexpr std::size_t kMaxFileBytes = 4 << 20;

    // The application's learner on "corrections.json" in the support folder.
    static CorrectionLearner& shared();
    static void resetShared();

    // Loads the file when it holds usable corrections; an unusable or oversized file is moved aside
    // so the next learned correction cannot destroy it, and temporary files of interrupted writes
    // are removed. The application uses shared(); tests make their own.
    explicit CorrectionLearner(std::filesystem::path fileURL, std::size_t maxFileBytes = kMaxFileBytes);
    CorrectionLearner(const CorrectionLearner&) = delete;
    CorrectionLearner& operator=(const CorrectionLearner&) = delete;

    // The text before the caret after each change of the focused field.
    void observe(std::string_view text);
    // "The user means ..." or "The user often writes ..." about the word at the end of `left`.
    std::optional<std::string> hint(std::string_view left) const;
    // The learned right spelling, once the correction was seen more than once.
    std::optional<std::string> correction(std::string_view word) const;
    // Right spellings learned more than once, most frequent first.
    std::vector<std::string> lexicon(std::size_t limit) const;

    const Map& map() const { return m_map; }
    const std::filesystem::path& fileURL() const { return m_fileURL; }

    static bool isCorrection(std::string_view wrong, std::string_view right);
    // Levenshtein distance over user-perceived characters, compared after canonical composition.
    static std::size_t editDistance(std::string_view a, std::string_view b);
    // The run of letters, numbers and apostrophes U+0027 at the end of the text.
    static std::string trailingWord(std::string_view text);

private:
    void record(const std::string& wrong, const std::string& right);
    void write() const;

    Map m_map;
    std::filesystem::path m_fileURL;
    std::size_t m_maxFileBytes;
    std::string m_prev;
    std::string m_wordMax;
    bool m_edited = false;
};

} // namespace veln
