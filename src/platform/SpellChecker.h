// The system spell checker: completions of a partly typed word and spelling checks. Linux uses
// the Hunspell dictionaries; the simulation answers from a small word list. Main thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class SpellChecker {
public:
    // A span of text in UTF-16 units, as callers count caret positions.
    struct Range {
        std::size_t location = 0;
        std::size_t length = 0;
        bool operator==(const Range&) const = default;
    };

    virtual ~SpellChecker() = default;

    // Whole words that complete the partial word at `partialRange` of `text`, best first, for a
    // language such as "en". Nothing when the checker has no answer (unknown language, a range
    // outside the text).
    virtual std::optional<std::vector<std::string>> completions(std::string_view text, Range partialRange,
                                                                std::string_view language) = 0;
    // The first misspelled word at or after UTF-16 offset `start`; nothing when every word there
    // is spelled right.
    virtual std::optional<Range> checkSpelling(std::string_view text, std::size_t start) = 0;

protected:
    struct Word {
        std::string text;
        Range range;
    };
    // The words of `text` from UTF-16 offset `start`: runs of letters with inner apostrophes (' or
    // U+2019). Words holding a digit are left out, as spell checkers skip "3rd" or "mp3".
    static std::vector<Word> wordsFrom(std::string_view text, std::size_t start);
    // The text of a UTF-16 range, or nothing when the range lies outside the text.
    static std::optional<std::string> textOf(std::string_view text, Range range);
};

} // namespace veln
