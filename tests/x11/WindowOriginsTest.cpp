// Telling a toolkit that answers positions relative to its window from one that answers them for
// the screen, by its window's own answer against where the server shows the window's content.
#include <gtest/gtest.h>

#include "platform/x11/WindowOrigins.h"

namespace veln::x11 {
namespace {

TEST(WindowOriginsTest, AWindowThatSaysItStartsAtTheCornerWhileShownElsewhereAnswersRelativeToItself)
{
    struct Case {
        const char* name;
        Point answered;
        Point shown;
        bool relative;
    };
    const Case cases[] = {
        {"says the corner, shown elsewhere", {0, 0}, {120, 90}, true},
        {"says the corner, shown one row down", {0, 0}, {0, 28}, true},
        {"says where it is shown", {120, 90}, {120, 90}, false},
        {"says a point near where it is shown (a frame the toolkit counts)", {118, 64}, {120, 90}, false},
        {"shown at the corner: both readings agree, nothing to tell", {0, 0}, {0, 0}, false},
        {"shown within the rounding of the corner", {0, 0}, {1, 2}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowOrigins::answersRelativeToWindow(c.answered, c.shown), c.relative);
    }
}

TEST(WindowOriginsTest, TheContentSitsAtTheWindowsCornerOrInsideAnEvenMargin)
{
    struct Case {
        const char* name;
        Size shown;
        Size content;
        std::optional<Point> inset;
    };
    const Case cases[] = {
        {"same size", {700, 520}, {700, 520}, Point{0, 0}},
        {"within rounding", {701, 519}, {700, 520}, Point{0, 0}},
        {"a resize border of 5 on every side (GTK 4 without a compositor)", {700, 520}, {690, 510}, Point{5, 5}},
        {"a margin on one side only: another window", {700, 520}, {690, 520}, std::nullopt},
        {"smaller than the content", {600, 400}, {690, 510}, std::nullopt},
        {"a margin far wider than any border", {1200, 1000}, {690, 490}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowOrigins::contentInset(c.shown, c.content), c.inset);
    }
}

} // namespace
} // namespace veln::x11
