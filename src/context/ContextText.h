// The word sets the context model compares (runs of letters and digits of at least three
// characters) and the one trim the intent classifier needs beyond veln::text. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::ContextText {

// Removes white space but not line breaks at both ends (spaces, tabs and their kin).
std::string trimSpaces(std::string_view text);

// Sorted, without repeats.
using WordSet = std::vector<std::string>;
// The runs of letters and digits of the lower-cased text that have at least three characters.
WordSet wordSet(std::string_view text);
// Every run of letters and digits of the lower-cased text, in order, joined with single blanks.
std::string normalised(std::string_view text);
// The same, or nothing as soon as it would be longer than `maxBytes`: a text that cannot be part of
// another is not worked through to its end.
std::optional<std::string> normalised(std::string_view text, std::size_t maxBytes);
// The text after the last line feed (all of it when there is none, empty when it ends with one).
std::string_view lastLine(std::string_view text);
// About the last `codePoints` code points of the text, starting after a word so that no cut word
// is taken for a word of its own; the whole text when it is that short.
std::string_view recentWords(std::string_view text, std::size_t codePoints);
// How many words two word sets share.
std::size_t sharedCount(const WordSet& a, const WordSet& b);

} // namespace veln::ContextText
