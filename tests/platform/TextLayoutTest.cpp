// How the simulated desktop lays out a field's text: where a range is drawn, with and without the
// soft wrapping of multi-line fields. At 10 points a Latin character is 5.5 wide and a line 13 tall.
#include "platform/sim/SimText.h"
#include "platform/sim/TextLayout.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(TextLayoutTest, RangesOnWrappedAndUnwrappedLines)
{
    struct Case {
        const char* name;
        const char* text;
        AXRange range;
        std::optional<double> wrapWidth;
        Rect expected;
    };
    constexpr double c = 5.5;
    const std::optional<double> tenChars = 10 * c;
    const Case cases[] = {
        {"one line, no wrapping", "hello world", {11, 0}, std::nullopt, Rect(11 * c, 0, 0, 13)},
        {"a long line is not wrapped without a width", "hello world hello world", {23, 0}, std::nullopt, Rect(23 * c, 0, 0, 13)},
        {"the word that does not fit goes down", "hello world", {11, 0}, tenChars, Rect(5 * c, 13, 0, 13)},
        {"before the break, on the first line", "hello world", {5, 0}, tenChars, Rect(5 * c, 0, 0, 13)},
        {"the last character before a soft break", "hello world", {5, 1}, tenChars, Rect(5 * c, 0, c, 13)},
        {"an offset at a soft break starts the next line", "hello world", {6, 0}, tenChars, Rect(0, 13, 0, 13)},
        {"a word longer than the line is cut", "abcdefghijklmno", {15, 0}, tenChars, Rect(5 * c, 13, 0, 13)},
        {"spaces hang past the edge", "aaaaaaaaaa    ", {14, 0}, tenChars, Rect(14 * c, 0, 0, 13)},
        {"the word after hanging spaces", "aaaaaaaaaa    b", {15, 0}, tenChars, Rect(c, 13, 0, 13)},
        {"line feeds and soft breaks add up", "ab\nhello world", {14, 0}, tenChars, Rect(5 * c, 26, 0, 13)},
        {"a line feed right at the edge breaks once", "abcdefghij\nk", {12, 0}, tenChars, Rect(c, 13, 0, 13)},
        {"a range over a soft break covers both lines", "hello world", {0, 11}, tenChars, Rect(0, 0, 6 * c, 26)},
        {"a range over a line feed", "ab\ncdef", {1, 5}, std::nullopt, Rect(0, 0, 3 * c, 26)},
        {"a line feed stays at the end of its own line", "Dear Ann,\n", {9, 1}, std::nullopt, Rect(9 * c, 0, 0, 13)},
        {"a line feed before an empty line", "Dear Ann,\n\nThanks", {10, 1}, std::nullopt, Rect(0, 13, 0, 13)},
        {"a range ending with a line feed", "ab\ncdef", {1, 2}, std::nullopt, Rect(c, 0, c, 13)},
        {"a line feed after a soft break", "hello world\n", {11, 1}, tenChars, Rect(5 * c, 13, 0, 13)},
        {"the empty range after a line feed starts the next line", "Dear Ann,\n", {10, 0}, std::nullopt, Rect(0, 13, 0, 13)},
        {"a wrapped line above pushes the next line down", "hello world\nab", {14, 0}, tenChars, Rect(2 * c, 26, 0, 13)},
        {"a range from a wrapped line to the next one", "hello world\nab", {0, 14}, tenChars, Rect(0, 0, 6 * c, 39)},
        {"a wide character is a whole point size", "\xe4\xb8\xad\xe6\x96\x87", {2, 0}, std::nullopt, Rect(20, 0, 0, 13)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Rect r = sim::TextLayout::rangeBounds(sim::SimText::fromUtf8(k.text), k.range, Point{0, 0}, 10, k.wrapWidth);
        EXPECT_DOUBLE_EQ(r.minX(), k.expected.minX());
        EXPECT_DOUBLE_EQ(r.minY(), k.expected.minY());
        EXPECT_DOUBLE_EQ(r.width(), k.expected.width());
        EXPECT_DOUBLE_EQ(r.height(), k.expected.height());
    }
}

// The lines kept from earlier queries must answer as a fresh layout of the changed text does.
TEST(TextLayoutTest, KeptLinesFollowEveryChangeOfTheText)
{
    struct Step {
        const char* name;
        const char* text;
        std::optional<double> wrapWidth;
    };
    const std::optional<double> tenChars = 10 * 5.5;
    const Step steps[] = {
        {"first layout", "hello world and more words\nab cd", tenChars},
        {"a letter typed at the end", "hello world and more words\nab cde", tenChars},
        {"a line feed typed at the end", "hello world and more words\nab cde\n", tenChars},
        {"a word typed on the first line moves every break", "hello there world and more words\nab cde\n", tenChars},
        {"the same length, another letter early", "jello there world and more words\nab cde\n", tenChars},
        {"a letter fewer lets the next word fit", "jello ther world and more words\nab cde\n", tenChars},
        {"text cut short", "hello wor", tenChars},
        {"a wider field", "hello world and more words\nab cde", 20 * 5.5},
        {"no wrapping", "hello world and more words\nab cde", std::nullopt},
        {"emptied", "", tenChars},
        {"a wide character after the change", "\xe4\xb8\xad\xe6\x96\x87 hello world \xf0\x9f\x98\x80 end", tenChars},
    };
    sim::LineTable lines;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::u16string text = sim::SimText::fromUtf8(step.text);
        for (std::size_t from = 0; from <= text.size(); ++from) {
            for (std::size_t to : {from, std::min(text.size(), from + 1), text.size()}) {
                const AXRange range{static_cast<std::int64_t>(from), static_cast<std::int64_t>(to - from)};
                const Rect kept = sim::TextLayout::rangeBounds(lines, text, range, Point{0, 0}, 10, step.wrapWidth);
                const Rect fresh = sim::TextLayout::rangeBounds(text, range, Point{0, 0}, 10, step.wrapWidth);
                EXPECT_EQ(kept, fresh) << "range " << from << "+" << (to - from);
            }
        }
    }
}

TEST(TextLayoutTest, OnlyMultiLineFieldsWrapInsideTheirInsets)
{
    const Rect frame(100, 200, 300, 40);
    const auto single = sim::TextLayout::fieldTextArea(frame, false);
    EXPECT_EQ(single.origin.x, 104);
    EXPECT_EQ(single.origin.y, 203);
    EXPECT_FALSE(single.wrapWidth);
    const auto multi = sim::TextLayout::fieldTextArea(frame, true);
    ASSERT_TRUE(multi.wrapWidth);
    EXPECT_EQ(*multi.wrapWidth, 292);
    EXPECT_EQ(sim::TextLayout::fieldTextArea(Rect(0, 0, 5, 5), true).wrapWidth, 0.0) << "never negative";
}

} // namespace
} // namespace veln
