#include "context/ContextText.h"

#include <gtest/gtest.h>

#include <string>

namespace veln {
namespace {

TEST(ContextTextTest, TrimSpacesKeepsLineBreaks)
{
    EXPECT_EQ(ContextText::trimSpaces(" \thi \n"), "hi \n");
    EXPECT_EQ(ContextText::trimSpaces("\n hi"), "\n hi");
    EXPECT_EQ(ContextText::trimSpaces("\u00A0hi\u2003"), "hi");
    EXPECT_EQ(ContextText::trimSpaces(" \t "), "");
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

// The bounded normal form works through long texts in pieces: it must agree with the whole-text
// form wherever it answers, and answer nothing only when the whole form is too long.
TEST(ContextTextTest, BoundedNormalFormAgreesWithTheWholeOne)
{
    std::string longLine;
    while (longLine.size() < 20000)
        longLine += "ΟΔΟΣ Straße ÉTÉ, café --- ";
    struct Case {
        const char* name;
        std::string text;
        std::size_t maxBytes;
    };
    const Case cases[] = {
        {"short text within the limit", "Hello, World", 100},
        {"exactly at the limit", "hello world", 11},
        {"one byte over", "hello world", 10},
        {"pieces of a long line, all kept", longLine, 1 << 20},
        {"a long line stops early", longLine, 500},
        {"a final sigma at every piece end", longLine, 30000},
        {"one word longer than a piece", std::string(10000, 'x') + " tail", 1 << 20},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = ContextText::normalised(c.text);
        const auto bounded = ContextText::normalised(c.text, c.maxBytes);
        if (whole.size() <= c.maxBytes)
            EXPECT_EQ(bounded, whole);
        else
            EXPECT_FALSE(bounded);
    }
}

TEST(ContextTextTest, RecentWordsAndTheLastLine)
{
    struct Case {
        const char* name;
        std::string text;
        std::size_t codePoints;
        std::string recent;
    };
    const Case cases[] = {
        {"short text whole", "one two", 100, "one two"},
        {"cut between words", "alpha beta gamma", 6, " gamma"},
        {"cut inside a word skips its rest", "alpha beta gamma", 8, " gamma"},
        {"cut counts code points, not bytes", "абв где", 4, " где"},
        {"a cut word with a combining mark is skipped whole", "café bar", 6, " bar"},
        {"nothing asked", "text", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContextText::recentWords(c.text, c.codePoints), c.recent);
    }
    EXPECT_EQ(ContextText::lastLine("a\nb\nc d"), "c d");
    EXPECT_EQ(ContextText::lastLine("no break"), "no break");
    EXPECT_EQ(ContextText::lastLine("ends with one\n"), "");
}

} // namespace
} // namespace veln
