#include "context/SituationComposer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veln {
namespace {

TEST(SelfIntroductionTest, IsSelfIntro)
{
    struct Case {
        const char* name;
        std::string text;
        bool expected;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"hello my name is", "Hello, my name is", true},
        {"letter ending in kind regards",
         "Dear Ann,\nThank you for the long and detailed report on the harbour works.\nKind Regards", true},
        {"phrase more than 40 characters back", "My name is Tovi and I like long walks by the sea", false},
        {"phrase just inside the last 40 characters", "xxxxxxxxxx my name is Tovi and I like long walks", true},
        {"I'm as the last word", "Hello, I'm", false},
        {"I am as the last word", "Well, I am", false},
        {"I'm and a blank", "Hello, I'm ", true},
        {"thanks comma", "See you then, thanks,", false},
        {"thanks comma and a line feed", "See you then, thanks,\n", true},
        {"typographic apostrophe", "Hello, I\u2019m ", false},
        {"upper case", "CHEERS,", true},
        {"i build", "At work I build", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SituationComposer::isSelfIntro(c.text), c.expected);
    }
    // Only the last 40 characters count, however long the text before them.
    std::string longText;
    while (longText.size() < 50000)
        longText += "\u039A\u0391\u039B\u0397\u039C\u0395\u03A1\u0391 \u03A3\u0391\u03A3. My name is ";
    EXPECT_TRUE(SituationComposer::isSelfIntro(longText + "Tovi"));
    EXPECT_FALSE(SituationComposer::isSelfIntro(longText + std::string(40, 'x')));
}

TEST(SelfIntroductionTest, ExtractName)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"empty", "", std::nullopt},
        {"called", "Hi, I'm called tovi.", "Tovi"},
        {"name is in any case", "My Name Is mcKendrel", "McKendrel"},
        {"call me is no pattern", "people call me Brev", std::nullopt},
        {"one character is skipped", "my name is K. I am Ky", "Ky"},
        {"brackets and punctuation trimmed", "named (\u00C9lu)!", "\u00C9lu"},
        {"name's", "The name's bond", "Bond"},
        {"pass two needs a capital", "I am 42 years old", std::nullopt},
        {"pass two rejects a lower-case word", "I'm tired of long emails", std::nullopt},
        {"pass two takes a capital", "I'm Ravel", "Ravel"},
        {"pass one has no capital rule", "my name is ravel", "Ravel"},
        {"pass one wins over pass two", "I'm Ravel, but my name is Tovi", "Tovi"},
        {"typographic apostrophe", "I\u2019m Ravel and my name\u2019s Tovi", std::nullopt},
        {"pattern must leave a following word", "my name is", std::nullopt},
        {"tab does not split", "named\tTovi", std::nullopt},
        {"first letter upper-cased fully", "named \u00DFeta", "SSeta"},
        {"line feed splits", "I am\nNoor", "Noor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SituationComposer::extractName(c.text), c.expected);
    }
}

} // namespace
} // namespace veln
