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

} // namespace
} // namespace veln::x11
