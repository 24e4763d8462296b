// Text operations of the context model: trimming, character (grapheme) counts and cuts, full
// lower-casing and the word sets the composer compares. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veln::ContextText {

// Removes Unicode white space and line breaks at both ends.
std::string trim(std::string_view text);
// Removes white space but not line breaks at both ends (spaces, tabs and their kin).
std::string trimSpaces(std::string_view text);

// User-perceived characters (extended grapheme clusters).
std::size_t count(std::string_view text);
std::string prefix(std::string_view text, std::size_t characters);
std::string suffix(std::string_view text, std::size_t characters);
// The text without its first `characters` characters (empty when it has no more).
std::string dropPrefix(std::string_view text, std::size_t characters);

// Decodes the code point at `index` and moves past it; an ill-formed byte gives -1 and moves one.
char32_t nextCodePoint(std::string_view text, std::size_t& index);
// Decodes the code point that ends at `index` and moves before it (ill-formed: -1, one byte back).
char32_t previousCodePoint(std::string_view text, std::size_t& index);
inline constexpr char32_t kBadCodePoint = static_cast<char32_t>(-1);

// Upper-cases the first character only.
std::string upperFirst(std::string_view text);

// Full Unicode lower-casing.
std::string lower(std::string_view text);

// The runs of letters and digits of the lower-cased text, in order (no length filter).
std::vector<std::string> wordRuns(std::string_view text);
// The set of runs of at least three characters, sorted and without repeats.
using WordSet = std::vector<std::string>;
WordSet wordSet(std::string_view text);
// Every run, in order, joined with single blanks.
std::string normalised(std::string_view text);
// How many words two word sets share.
std::size_t sharedCount(const WordSet& a, const WordSet& b);

} // namespace veln::ContextText
