// Text helpers on UTF-8 strings: user-perceived characters (extended grapheme clusters, via ICU),
// UTF-16 lengths and offsets (caret positions), full Unicode case mapping, character classes and
// UTF-8 repair. Stateless and callable from any thread; each thread keeps its own ICU iterator, so
// the instant layer can call these on every keystroke without building one per call.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::text {

// ---- UTF-8 decoding and repair -------------------------------------------------------------

inline constexpr char32_t replacementCharacter = 0xFFFD;

// Decodes the code point at byte offset `i` and advances `i` past it. An ill-formed sequence
// yields U+FFFD and advances over its maximal subpart (the same rule repairUtf8 applies), so every
// counting function below agrees with the repaired text. Precondition: i < s.size().
char32_t nextCodePoint(std::string_view s, std::size_t& i);
// Appends the UTF-8 encoding of `cp`; surrogates and values above U+10FFFF become U+FFFD.
void appendCodePoint(std::string& out, char32_t cp);

bool isValidUtf8(std::string_view s);
// The value of a hexadecimal digit (either case), or -1 for any other character: for the %XX
// escapes of addresses and forms.
constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Each ill-formed sequence (stray continuation bytes, overlong forms, encoded surrogates, values
// above U+10FFFF, truncated sequences) becomes one U+FFFD per maximal subpart; valid text is
// returned unchanged.
std::string repairUtf8(std::string_view s);
bool isAscii(std::string_view s);

// ---- Characters (extended grapheme clusters) -----------------------------------------------
// These keep the input's bytes: they cut only at cluster boundaries and do not repair ill-formed
// input (repair text from outside once, where it enters).

std::size_t graphemeCount(std::string_view s);
// The first / last `n` characters (the whole string when it has fewer). graphemePrefix is also
// "cut to at most n characters".
std::string graphemePrefix(std::string_view s, std::size_t n);
std::string graphemeSuffix(std::string_view s, std::size_t n);
// The string without its first / last `n` characters (empty when it has n or fewer).
std::string dropFirstGraphemes(std::string_view s, std::size_t n);
std::string dropLastGraphemes(std::string_view s, std::size_t n);
// Byte offset where the first `n` characters end / where the last `n` characters start.
std::size_t graphemePrefixBytes(std::string_view s, std::size_t n);
std::size_t graphemeSuffixStart(std::string_view s, std::size_t n);
std::vector<std::string> graphemes(std::string_view s);
// The first / last character, or "" for an empty string.
std::string firstCharacter(std::string_view s);
std::string lastCharacter(std::string_view s);
// The text on one line: every line break (isNewline) becomes a space. For one-line rows and log
// lines that quote typed text.
std::string singleLine(std::string_view s);

// ---- UTF-16 (caret offsets) ------------------------------------------------------------------
// Ill-formed UTF-8 counts as U+FFFD (one unit per maximal subpart).

std::size_t utf16Length(std::string_view s);
// Byte offset of a UTF-16 offset. An offset inside a surrogate pair rounds down to the start of
// that character; an offset past the end gives s.size().
std::size_t utf16OffsetToByte(std::string_view s, std::size_t utf16Offset);
// UTF-16 offset of a byte offset. A byte offset inside a multi-byte character rounds down to the
// start of that character; past the end gives utf16Length(s).
std::size_t byteOffsetToUtf16(std::string_view s, std::size_t byteOffset);
// The text between two UTF-16 offsets (clamped to the text; empty when begin >= end), always valid
// UTF-8: half of a surrogate pair cut by either end becomes U+FFFD, never a lone surrogate, and
// ill-formed input is repaired.
std::string utf16Substring(std::string_view s, std::size_t utf16Begin, std::size_t utf16End);
// The text before a caret at `utf16Offset`.
std::string utf16Prefix(std::string_view s, std::size_t utf16Offset);

// ---- Case mapping (full Unicode mappings, root locale) -----------------------------------------
// Ill-formed input is repaired first. "ÇA" -> "ça", "ß" upper-cases to "SS", "İ" lower-cases to
// "i" followed by U+0307, a final capital sigma lower-cases to "ς".

std::string lowercased(std::string_view s);
std::string uppercased(std::string_view s);
// Case folding for case-insensitive comparison and search.
std::string caseFolded(std::string_view s);
// The first character upper-cased, the rest unchanged.
std::string uppercasedFirst(std::string_view s);
// True when `needle` occurs in `haystack` ignoring case (both case-folded).
bool containsIgnoringCase(std::string_view haystack, std::string_view needle);

// ---- Character classes on code points (Unicode general categories and properties) -------------

bool isLetter(char32_t cp);       // L*
bool isUppercase(char32_t cp);    // Lu, Lt
bool isLowercase(char32_t cp);    // Ll
bool isDigit(char32_t cp);        // Nd (decimal digits of any script)
bool isNumber(char32_t cp);       // N* (digits, letter-like and other numbers)
bool isWhitespace(char32_t cp);   // White_Space: spaces, tabs, line breaks, NBSP, ...
bool isNewline(char32_t cp);      // LF, VT, FF, CR, NEL, LS, PS
bool isPunctuation(char32_t cp);  // P*
bool isSymbol(char32_t cp);       // S*
bool isAlphanumeric(char32_t cp); // L*, M*, N*

using CodePointTest = bool (*)(char32_t);
// Applies `test` to the first code point of the first / last character ("é" written as e plus a
// combining accent is a letter at either end). False for an empty string.
bool firstCharacterIs(std::string_view s, CodePointTest test);
bool lastCharacterIs(std::string_view s, CodePointTest test);
std::optional<char32_t> firstCodePoint(std::string_view s);
std::optional<char32_t> lastCodePoint(std::string_view s);
std::u32string toCodePoints(std::string_view s);

// ---- Trimming and splitting (by code point) ---------------------------------------------------

// Without leading and trailing white space and line breaks.
std::string trimmed(std::string_view s);
// Without the leading and trailing code points for which `test` holds.
std::string trimmedWhere(std::string_view s, CodePointTest test);
// The maximal runs of code points for which `isSeparator` is false, in order; empty pieces are
// dropped.
std::vector<std::string> splitWhere(std::string_view s, CodePointTest isSeparator);
// Words separated by any white space or line break; empty pieces dropped. Punctuation stays
// attached ("Hi, you." -> "Hi,", "you.").
std::vector<std::string> words(std::string_view s);

} // namespace veln::text
