#include "base/Text.h"

#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include <string>
#include <vector>

namespace veln {
namespace {

// Named pieces so the tables below read as what they test.
const std::string eAcute = "e\xCC\x81";                         // e + U+0301 combining acute
const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // man ZWJ woman ZWJ girl
const std::string flagFr = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // regional indicators F R
const std::string flagDe = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // regional indicators D E
const std::string grin = "\xF0\x9F\x98\x80";                    // U+1F600, a surrogate pair in UTF-16
const std::string thumbsDark = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBF"; // thumbs up + skin tone modifier
const std::string hangulJamo = "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8"; // L V T jamo: one syllable
const std::string replacement = "\xEF\xBF\xBD";

TEST(TextTest, GraphemeCountCountsUserPerceivedCharacters)
{
    struct Case { const char* name; std::string text; std::size_t count; };
    const std::vector<Case> cases = {
        {"empty", "", 0},
        {"ascii", "hello", 5},
        {"crlf is one character", "a\r\nb", 3},
        {"lone cr and lf", "a\rb\n", 4},
        {"precomposed", "caf\xC3\xA9", 4},
        {"combining mark", "caf" + eAcute, 4},
        {"two combining marks", "a\xCC\x81\xCC\xA3", 1},
        {"zwj family", family, 1},
        {"flags", flagFr + flagDe, 2},
        {"odd regional indicator", flagFr + "\xF0\x9F\x87\xAB", 2},
        {"astral", "a" + grin + "b", 3},
        {"skin tone", thumbsDark, 1},
        {"hangul jamo", hangulJamo, 1},
        {"ascii then combining", "ab\xCC\x81", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::graphemeCount(c.text), c.count);
    }
}

TEST(TextTest, PrefixSuffixAndDropsCutOnlyAtCharacterBoundaries)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t n;
        std::string prefix, suffix, dropFirst, dropLast;
    };
    const std::vector<Case> cases = {
        {"ascii", "hello", 2, "he", "lo", "llo", "hel"},
        {"zero", "hello", 0, "", "", "hello", "hello"},
        {"more than there is", "hi", 5, "hi", "hi", "", ""},
        {"empty", "", 3, "", "", "", ""},
        {"crlf kept whole", "a\r\nb", 2, "a\r\n", "\r\nb", "b", "a"},
        {"combining mark stays with its base", "x" + eAcute + "y", 2, "x" + eAcute, eAcute + "y", "y", "x"},
        {"mark after ascii tail", "ab" + std::string("\xCC\x81"), 1, "a", "b\xCC\x81", "b\xCC\x81", "a"},
        {"zwj sequence", "a" + family + "b", 2, "a" + family, family + "b", "b", "a"},
        {"flags are not split", flagFr + flagDe, 1, flagFr, flagDe, flagDe, flagFr},
        {"astral", grin + grin + "z", 2, grin + grin, grin + "z", "z", grin},
        {"prepend mark joins the next ascii letter", "a\xD8\x80" "b", 1, "a", "\xD8\x80" "b", "\xD8\x80" "b", "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::graphemePrefix(c.text, c.n), c.prefix);
        EXPECT_EQ(text::graphemeSuffix(c.text, c.n), c.suffix);
        EXPECT_EQ(text::dropFirstGraphemes(c.text, c.n), c.dropFirst);
        EXPECT_EQ(text::dropLastGraphemes(c.text, c.n), c.dropLast);
    }
}

TEST(TextTest, GraphemesAndFirstLastCharacter)
{
    const std::string s = eAcute + "b" + family + flagFr;
    EXPECT_EQ(text::graphemes(s), (std::vector<std::string>{eAcute, "b", family, flagFr}));
    EXPECT_EQ(text::firstCharacter(s), eAcute);
    EXPECT_EQ(text::lastCharacter(s), flagFr);
    EXPECT_EQ(text::firstCharacter(""), "");
    EXPECT_EQ(text::lastCharacter(""), "");
    EXPECT_TRUE(text::graphemes("").empty());
}

TEST(TextTest, Utf16LengthAndOffsets)
{
    struct Case { const char* name; std::string text; std::size_t units; };
    const std::vector<Case> cases = {
        {"ascii", "abc", 3},
        {"two-byte", "\xC3\xA9", 1},
        {"three-byte", "\xE2\x82\xAC", 1},
        {"astral is a pair", grin, 2},
        {"zwj family", family, 8},
        {"flag", flagFr, 4},
        {"ill-formed byte counts as one replacement", "a\xFF" "b", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::utf16Length(c.text), c.units);
        EXPECT_EQ(text::byteOffsetToUtf16(c.text, c.text.size()), c.units);
        EXPECT_EQ(text::utf16OffsetToByte(c.text, c.units), c.text.size());
    }

    // "a😀é": bytes a=0, 😀=1..4, é=5..6; UTF-16 a=0, 😀=1..2, é=3.
    const std::string s = "a" + grin + "\xC3\xA9";
    struct Offset { const char* name; std::size_t utf16; std::size_t byte; };
    const std::vector<Offset> toByte = {
        {"start", 0, 0}, {"before pair", 1, 1}, {"inside pair rounds down", 2, 1},
        {"after pair", 3, 5}, {"end", 4, 7}, {"past end clamps", 9, 7},
    };
    for (const auto& o : toByte) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(text::utf16OffsetToByte(s, o.utf16), o.byte);
    }
    const std::vector<Offset> toUtf16 = {
        {"start", 0, 0}, {"before pair", 1, 1}, {"inside pair rounds down", 1, 3},
        {"after pair", 3, 5}, {"inside two-byte rounds down", 3, 6}, {"end", 4, 7}, {"past end clamps", 4, 50},
    };
    for (const auto& o : toUtf16) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(text::byteOffsetToUtf16(s, o.byte), o.utf16);
    }
}

TEST(TextTest, Utf16SubstringNeverYieldsALoneSurrogate)
{
    // "a😀b": UTF-16 units a=0, high=1, low=2, b=3.
    const std::string s = "a" + grin + "b";
    struct Case { const char* name; std::size_t begin, end; std::string expected; };
    const std::vector<Case> cases = {
        {"whole", 0, 4, s},
        {"caret before pair", 0, 1, "a"},
        {"caret inside pair keeps a replacement for the high half", 0, 2, "a" + replacement},
        {"caret after pair", 0, 3, "a" + grin},
        {"start inside pair replaces the low half", 2, 4, replacement + "b"},
        {"only the high half", 1, 2, replacement},
        {"only the low half", 2, 3, replacement},
        {"exact pair", 1, 3, grin},
        {"empty range", 2, 2, ""},
        {"reversed range", 3, 1, ""},
        {"clamped end", 3, 100, "b"},
        {"begin past end", 10, 20, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = text::utf16Substring(s, c.begin, c.end);
        EXPECT_EQ(got, c.expected);
        EXPECT_TRUE(text::isValidUtf8(got));
    }
    EXPECT_EQ(text::utf16Prefix(s, 2), "a" + replacement);
    EXPECT_EQ(text::utf16Substring("x\xC0y", 0, 3), "x" + replacement + "y");

    // Stretches of ASCII around a pair: "abcd" 0-3, pair 4-5, "ef" 6-7.
    const std::string mixed = "abcd" + grin + "ef";
    const std::vector<Case> stretches = {
        {"inside the first stretch", 1, 3, "bc"},
        {"from inside a stretch into the pair", 2, 6, "cd" + grin},
        {"ending inside the pair", 3, 5, "d" + replacement},
        {"inside the last stretch", 7, 8, "f"},
        {"across the pair", 0, 8, mixed},
    };
    for (const auto& c : stretches) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::utf16Substring(mixed, c.begin, c.end), c.expected);
    }
}

TEST(TextTest, CaseMappingIsFullUnicode)
{
    struct Case { const char* name; std::string input, lower, upper; };
    const std::vector<Case> cases = {
        {"ascii", "Hello World", "hello world", "HELLO WORLD"},
        {"cedilla", "\xC3\x87" "A", "\xC3\xA7" "a", "\xC3\x87" "A"},
        {"sharp s upper-cases to SS", "stra\xC3\x9F" "e", "stra\xC3\x9F" "e", "STRASSE"},
        {"dotted capital I keeps its dot in the root locale", "\xC4\xB0", "i\xCC\x87", "\xC4\xB0"},
        {"dotless i", "\xC4\xB1", "\xC4\xB1", "I"},
        {"final sigma", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82",
         "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"},
        {"cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\xBF\xD1\x80\xD0\xB8", "\xD0\x9F\xD0\xA0\xD0\x98"},
        {"emoji untouched", "A" + grin, "a" + grin, "A" + grin},
        {"ill-formed input is repaired", "A\xFF", "a" + replacement, "A" + replacement},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::lowercased(c.input), c.lower);
        EXPECT_EQ(text::uppercased(c.input), c.upper);
    }
    EXPECT_EQ(text::caseFolded("Stra\xC3\x9F" "E"), "strasse");
    EXPECT_TRUE(text::containsIgnoringCase("Die STRASSE ist lang", "stra\xC3\x9F" "e"));
    EXPECT_FALSE(text::containsIgnoringCase("bank", "banker"));
    EXPECT_EQ(text::uppercasedFirst("\xC3\xA9t\xC3\xA9"), "\xC3\x89t\xC3\xA9");
    EXPECT_EQ(text::uppercasedFirst("\xC3\x9F" "a"), "SSa");
    EXPECT_EQ(text::uppercasedFirst(""), "");
}

TEST(TextTest, CharacterClassesOnCodePoints)
{
    struct Case {
        const char* name;
        char32_t cp;
        bool letter, digit, whitespace, punctuation, alphanumeric;
    };
    const std::vector<Case> cases = {
        {"latin letter", U'a', true, false, false, false, true},
        {"accented letter", U'\u00E9', true, false, false, false, true},
        {"cjk ideograph", U'\u4E2D', true, false, false, false, true},
        {"ascii digit", U'7', false, true, false, false, true},
        {"arabic-indic digit", U'\u0663', false, true, false, false, true},
        {"roman numeral is a number, not a digit", U'\u2163', false, false, false, false, true},
        {"combining mark", U'\u0301', false, false, false, false, true},
        {"space", U' ', false, false, true, false, false},
        {"tab", U'\t', false, false, true, false, false},
        {"line feed", U'\n', false, false, true, false, false},
        {"no-break space", U'\u00A0', false, false, true, false, false},
        {"ideographic space", U'\u3000', false, false, true, false, false},
        {"full stop", U'.', false, false, false, true, false},
        {"apostrophe", U'\'', false, false, false, true, false},
        {"inverted question mark", U'\u00BF', false, false, false, true, false},
        {"em dash", U'\u2014', false, false, false, true, false},
        {"dollar is a symbol", U'$', false, false, false, false, false},
        {"emoji", U'\U0001F600', false, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::isLetter(c.cp), c.letter);
        EXPECT_EQ(text::isDigit(c.cp), c.digit);
        EXPECT_EQ(text::isWhitespace(c.cp), c.whitespace);
        EXPECT_EQ(text::isPunctuation(c.cp), c.punctuation);
        EXPECT_EQ(text::isAlphanumeric(c.cp), c.alphanumeric);
    }
    EXPECT_TRUE(text::isSymbol(U'$'));
    EXPECT_TRUE(text::isNumber(U'\u2163'));
    EXPECT_TRUE(text::isUppercase(U'\u00C7'));
    EXPECT_TRUE(text::isLowercase(U'\u00E7'));
    EXPECT_TRUE(text::isNewline(U'\u2028'));
    EXPECT_FALSE(text::isNewline(U' '));
    EXPECT_EQ(text::singleLine("a\r\nb\u2028c\u0085d\te \u00E9"), "a  b c d\te \u00E9");
}

// ASCII answers come from a table of their own: every class of every ASCII character must be what
// ICU says.
TEST(TextTest, AsciiClassesAgreeWithICU)
{
    for (char32_t c = 0; c < 128; ++c) {
        SCOPED_TRACE(static_cast<int>(c));
        const UChar32 u = static_cast<UChar32>(c);
        const auto mask = U_GET_GC_MASK(u);
        EXPECT_EQ(text::isLetter(c), (mask & U_GC_L_MASK) != 0);
        EXPECT_EQ(text::isUppercase(c), (mask & (U_GC_LU_MASK | U_GC_LT_MASK)) != 0);
        EXPECT_EQ(text::isLowercase(c), (mask & U_GC_LL_MASK) != 0);
        EXPECT_EQ(text::isDigit(c), (mask & U_GC_ND_MASK) != 0);
        EXPECT_EQ(text::isNumber(c), (mask & U_GC_N_MASK) != 0);
        EXPECT_EQ(text::isPunctuation(c), (mask & U_GC_P_MASK) != 0);
        EXPECT_EQ(text::isSymbol(c), (mask & U_GC_S_MASK) != 0);
        EXPECT_EQ(text::isAlphanumeric(c), (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0);
        EXPECT_EQ(text::isWhitespace(c), u_isUWhiteSpace(u) != 0);
    }
}

TEST(TextTest, FirstAndLastCharacterClassesLookAtWholeCharacters)
{
    EXPECT_TRUE(text::lastCharacterIs("caf" + eAcute, text::isLetter)); // last code point is a mark
    EXPECT_TRUE(text::firstCharacterIs(eAcute + "t", text::isLetter));
    EXPECT_TRUE(text::lastCharacterIs("end.", text::isPunctuation));
    EXPECT_TRUE(text::lastCharacterIs("two\n", text::isWhitespace));
    EXPECT_TRUE(text::firstCharacterIs("42 apples", text::isDigit));
    EXPECT_FALSE(text::lastCharacterIs("hi " + grin, text::isLetter));
    EXPECT_FALSE(text::firstCharacterIs("", text::isLetter));
    EXPECT_FALSE(text::lastCharacterIs("", text::isWhitespace));
    EXPECT_EQ(text::firstCodePoint(grin + "a"), std::optional<char32_t>(U'\U0001F600'));
    EXPECT_EQ(text::lastCodePoint("a" + grin), std::optional<char32_t>(U'\U0001F600'));
    EXPECT_EQ(text::lastCodePoint("a\xC3"), std::optional<char32_t>(text::replacementCharacter));
    EXPECT_EQ(text::lastCodePoint(""), std::nullopt);
    EXPECT_EQ(text::toCodePoints("a\xC3\xA9" + grin), (std::u32string{U'a', U'\u00E9', U'\U0001F600'}));
}

TEST(TextTest, Utf8ValidationAndRepair)
{
    struct Case { const char* name; std::string input; std::string repaired; };
    const std::vector<Case> cases = {
        {"valid ascii", "abc", "abc"},
        {"valid mixed", "\xC3\xA9" + grin + "\xE2\x82\xAC", "\xC3\xA9" + grin + "\xE2\x82\xAC"},
        {"a real replacement character is valid", replacement, replacement},
        {"embedded nul is valid", std::string("a\0b", 3), std::string("a\0b", 3)},
        {"stray continuation", "a\x80" "b", "a" + replacement + "b"},
        {"two stray continuations", "\x80\xBF", replacement + replacement},
        {"overlong slash", "\xC0\xAF", replacement + replacement},
        {"overlong three-byte", "\xE0\x80\xAF", replacement + replacement + replacement},
        {"encoded surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
        {"above U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
        {"invalid lead bytes", "\xF5\xFF", replacement + replacement},
        {"truncated at end is one replacement", "ab\xF0\x9F\x98", "ab" + replacement},
        {"truncated before ascii", "\xE2\x82" "x", replacement + "x"},
        {"truncated before a new lead", "\xE2\xC3\xA9", replacement + "\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::isValidUtf8(c.input), c.input == c.repaired);
        EXPECT_EQ(text::repairUtf8(c.input), c.repaired);
        EXPECT_TRUE(text::isValidUtf8(c.repaired));
        EXPECT_EQ(text::utf16Length(c.input), text::utf16Length(c.repaired));
    }
}

TEST(TextTest, TrimmingAndSplitting)
{
    EXPECT_EQ(text::trimmed(" \t\n hi there \r\n\u00A0"), "hi there");
    EXPECT_EQ(text::trimmed(" \n "), "");
    EXPECT_EQ(text::trimmed(""), "");
    EXPECT_EQ(text::trimmedWhere("\xC2\xBF" "\"Hola!\"", text::isPunctuation), "Hola");
    EXPECT_EQ(text::trimmedWhere("--caf" + eAcute + "--", [](char32_t cp) { return !text::isAlphanumeric(cp); }),
              "caf" + eAcute);

    struct Case { const char* name; std::string input; std::vector<std::string> words; };
    const std::vector<Case> cases = {
        {"plain", "the quick  fox", {"the", "quick", "fox"}},
        {"punctuation stays attached", "Hi, you.", {"Hi,", "you."}},
        {"line breaks and tabs", "a\nb\tc\r\nd", {"a", "b", "c", "d"}},
        {"unicode spaces", "x\u00A0y\u3000z", {"x", "y", "z"}},
        {"leading and trailing", "  one  ", {"one"}},
        {"only spaces", "   ", {}},
        {"empty", "", {}},
        {"non-ascii words", "caf" + eAcute + " " + grin, {"caf" + eAcute, grin}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text::words(c.input), c.words);
    }
    EXPECT_EQ(text::splitWhere("11,500 apples-and pears", [](char32_t cp) { return !text::isAlphanumeric(cp); }),
              (std::vector<std::string>{"11", "500", "apples", "and", "pears"}));
}

} // namespace
} // namespace veln
