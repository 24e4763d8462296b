// The console demo's own rules: how the opening and image lists are split, how an accepted chunk
// joins the text, and when a chained sentence is complete.
#include "devtools/ConsoleDemo.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

using Pieces = std::vector<std::string>;

TEST(ConsoleDemoTest, OpeningsKeepEverySpaceAndImagePathsAreTrimmed)
{
    struct Case {
        const char* name;
        std::optional<std::string> value;
        Pieces openings;
        Pieces paths;
    };
    const Case cases[] = {
        {"absent", std::nullopt, {}, {}},
        {"empty", "", {}, {}},
        {"only separators", "|,|", {","}, {"|", "|"}},
        {"bars only", "||", {}, {"||"}},
        {"two with spaces", " Hi there |See you ", {" Hi there ", "See you "}, {"Hi there |See you"}},
        {"blank between commas", "a.png, ,\tb.png\t,", {"a.png, ,\tb.png\t,"}, {"a.png", "b.png"}},
        {"line breaks are not trimmed", "\nshot.png ", {"\nshot.png "}, {"\nshot.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ConsoleDemo::splitOpenings(c.value), c.openings);
        EXPECT_EQ(ConsoleDemo::splitImagePaths(c.value), c.paths);
    }
}

TEST(ConsoleDemoTest, AChunkJoinsWithOneSpaceAndTheChainStopsAtPunctuationOrTwelveWords)
{
    EXPECT_EQ(ConsoleDemo::appendChunk("Hi team,", "see you"), "Hi team, see you");
    EXPECT_EQ(ConsoleDemo::appendChunk("Hi team,", " see you"), "Hi team, see you");
    EXPECT_EQ(ConsoleDemo::appendChunk("Hi team, ", "see you"), "Hi team, see you");

    struct Case {
        const char* text;
        bool complete;
    };
    const Case cases[] = {
        {"Hi team, the plan is ready", false},
        {"Hi team, the plan is ready.", true},
        {"Are we still on?", true},
        {"Version 2.0 ships", true},
        {"one two three four five six seven eight nine ten eleven", false},
        {"one two three four five six seven eight nine ten eleven twelve", true},
        {"  one  two three four five six seven eight nine ten   eleven  ", false},
        {"Great news!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ConsoleDemo::chainIsComplete(c.text), c.complete);
    }
}

} // namespace
} // namespace veln
