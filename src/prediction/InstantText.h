// The base text helpers in the shape the instant layer and the suggestion rules use them on every
// keystroke: cuts that answer views into the caller's text instead of copies, character-boundary
// prefix tests, horizontal-whitespace trims and the word classes of these rules. Pure, any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veln::InstantText {

// One decoded Unicode scalar and its length in bytes; invalid bytes decode as U+FFFD of length 1.
struct Scalar {
    char32_t value;
    std::size_t length;
};
Scalar decodeAt(std::string_view s, std::size_t offset);
// The last scalar of a non-empty text.
Scalar lastScalar(std::string_view s);

// User-perceived characters.
std::vector<std::string_view> characters(std::string_view s);
std::size_t characterCount(std::string_view s);
std::string_view firstCharacters(std::string_view s, std::size_t n);
// The last n characters; looks only at the end of the text.
std::string_view lastCharacters(std::string_view s, std::size_t n);
std::string_view dropFirstCharacters(std::string_view s, std::size_t n);
// The first character, or "" for an empty text.
std::string_view firstCharacter(std::string_view s);
// True when `prefix` is a byte prefix of `s` that ends on a character boundary of `s`.
bool startsWithCharacters(std::string_view s, std::string_view prefix);

// Full Unicode lowercase mapping.
std::string lower(std::string_view s);
std::size_t utf16Length(std::string_view s);

// Scalar classes.
bool isAlphanumeric(char32_t c);   // letters, marks and digits of every script
bool isLetterScalar(char32_t c);   // letters and marks
// A scalar that ends the word before it when typed (space, line breaks, closing punctuation).
bool isWordBoundary(char32_t c);
// Character classes judged on the character's first scalar.
bool isLetterCharacter(std::string_view character);
bool isNumberCharacter(std::string_view character);
bool isDecimalDigitCharacter(std::string_view character);

std::string_view trimWhitespace(std::string_view s);
std::string_view trimWhitespaceAndNewlines(std::string_view s);
std::string_view trimPunctuation(std::string_view s);
// Splits at ASCII spaces, dropping empty pieces.
std::vector<std::string_view> splitSpaces(std::string_view s);
bool contains(std::string_view haystack, std::string_view needle);
bool endsWith(std::string_view s, std::string_view suffix);
bool startsWith(std::string_view s, std::string_view prefix);

} // namespace veln::InstantText
