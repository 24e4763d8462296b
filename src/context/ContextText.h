// The word sets the context model compares (runs of letters and digits of at least three
// characters) and the one trim the intent classifier needs beyond veln::text. Pure; any thread.
#pragma once

#include <cstddef>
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
// How many words two word sets share.
std::size_t sharedCount(const WordSet& a, const WordSet& b);

} // namespace veln::ContextText
