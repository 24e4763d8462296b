// The text rules the evaluation harness states in its own terms: splitting at given ASCII
// characters, words as runs of user-perceived characters of one class, and trimming by class.
// Pure functions on UTF-8; any thread.
#pragma once

#include "base/Text.h"

#include <string>
#include <string_view>
#include <vector>

namespace veln::EvalText {

// The pieces between any of the ASCII `separators`, empty pieces dropped ("a  b" -> a, b).
std::vector<std::string> splitAt(std::string_view s, std::string_view separators);

// The maximal runs of characters whose first code point passes `isWordCharacter`, in order.
std::vector<std::string> runsOf(std::string_view s, text::CodePointTest isWordCharacter);

// Letters and numbers make words; everything else (apostrophes and hyphens too) separates them.
bool isLetterOrNumber(char32_t cp);

// Without white space at either end; line breaks stay.
std::string trimSpacesOnly(std::string_view s);
// Without the characters at either end that are not letters, marks or numbers.
std::string stripPunctuation(std::string_view s);

} // namespace veln::EvalText
