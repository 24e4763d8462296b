// What Tab takes of a suggestion: its first word. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace veln::SuggestionSplitter {

// The suggestion up to its first word (leading spaces kept) plus one space; a single word or a
// text of spaces comes back unchanged, "" stays "".
std::string firstWord(std::string_view suggestion);

} // namespace veln::SuggestionSplitter
