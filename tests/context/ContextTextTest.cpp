#include "context/ContextText.h"

#include <gtest/gtest.h>

#include <string>

namespace veln {
namespace {

TEST(ContextTextTest, CountsAndCutsCharacters)
{
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one cluster
    const std::string accented = "e\u0301";                                    // one cluster
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
        std::string firstTwo;
        std::string lastTwo;
    };
    const Case cases[] = {
        {"ascii", "abcdef", 6, "ab", "ef"},
        {"empty", "", 0, "", ""},
        {"crlf is one character", "a\r\nb", 3, "a\r\n", "\r\nb"},
        {"emoji", "\U0001F600\U0001F601", 2, "\U0001F600\U0001F601", "\U0001F600\U0001F601"},
        {"joined family", family + "x" + family, 3, family + "x", "x" + family},
        {"combining accent", accented + accented + "z", 3, accented + accented, accented + "z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContextText::count(c.text), c.count);
        EXPECT_EQ(ContextText::prefix(c.text, 2), c.firstTwo);
        EXPECT_EQ(ContextText::suffix(c.text, 2), c.lastTwo);
        EXPECT_EQ(ContextText::prefix(c.text, 100), c.text);
        EXPECT_EQ(ContextText::dropPrefix(c.text, 100), "");
    }
}

TEST(ContextTextTest, TrimsAndLowers)
{
    EXPECT_EQ(ContextText::trim(" \t\n\u00A0hello world\u2028 \r\n"), "hello world");
    EXPECT_EQ(ContextText::trim(" \n "), "");
    EXPECT_EQ(ContextText::trimSpaces(" \thi \n"), "hi \n");
    EXPECT_EQ(ContextText::trimSpaces("\n hi"), "\n hi");
    EXPECT_EQ(ContextText::lower("HeLLo"), "hello");
    EXPECT_EQ(ContextText::lower("\u00C9COLE \u0130"), "\u00E9cole i\u0307");
    EXPECT_EQ(ContextText::upperFirst("\u00DFa"), "SSa");
    EXPECT_EQ(ContextText::upperFirst(""), "");
}

TEST(ContextTextTest, WordSets)
{
    struct Case {
        const char* name;
        std::string text;
        ContextText::WordSet words;
        std::string normalised;
    };
    const Case cases[] = {
        {"short words dropped", "I am at the Zoo", {"the", "zoo"}, "i am at the zoo"},
        {"repeats collapse", "Boat boat BOAT", {"boat"}, "boat boat boat"},
        {"punctuation splits", "e-mail,re:sent", {"mail", "sent"}, "e mail re sent"},
        {"digits count", "room 101 at 9", {"101", "room"}, "room 101 at 9"},
        {"accents and marks stay in a word", "Caf\u00E9 cafe\u0301", {"cafe\u0301", "caf\u00E9"}, "caf\u00E9 cafe\u0301"},
        {"three emoji are no word", "\U0001F600\U0001F600\U0001F600", {}, ""},
        {"non-latin letters", "\u041F\u0420\u0418\u0412\u0415\u0422 \u043C\u0438\u0440", {"\u043C\u0438\u0440", "\u043F\u0440\u0438\u0432\u0435\u0442"},
         "\u043F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContextText::wordSet(c.text), c.words);
        EXPECT_EQ(ContextText::normalised(c.text), c.normalised);
    }
    EXPECT_EQ(ContextText::sharedCount({"a", "b", "c"}, {"b", "c", "d"}), 2u);
}

TEST(ContextTextTest, CodePointsSurviveBadBytes)
{
    std::string text = "a\xC3\xA9\xFF\xE2\x82";
    std::size_t i = 0;
    EXPECT_EQ(ContextText::nextCodePoint(text, i), U'a');
    EXPECT_EQ(ContextText::nextCodePoint(text, i), U'\u00E9');
    EXPECT_EQ(ContextText::nextCodePoint(text, i), ContextText::kBadCodePoint);
    EXPECT_EQ(i, 4u);
    EXPECT_EQ(ContextText::nextCodePoint(text, i), ContextText::kBadCodePoint);
    EXPECT_EQ(i, 5u);
    std::size_t j = 3;
    EXPECT_EQ(ContextText::previousCodePoint(text, j), U'\u00E9');
    EXPECT_EQ(j, 1u);
    EXPECT_EQ(ContextText::trim("\xFF  "), "\xFF");
    EXPECT_EQ(ContextText::count("\xFF\xFE"), 2u);
}

} // namespace
} // namespace veln
