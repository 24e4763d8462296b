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

} // namespace
} // namespace veln
