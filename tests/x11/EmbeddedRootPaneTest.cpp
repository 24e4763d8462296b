// What moves the answers below an application's own root pane to where the toolkit around it
// shows them: LibreOffice's under GTK's menu bar, answered as if the bar were not there.
#include <gtest/gtest.h>

#include "platform/x11/EmbeddedRootPane.h"

namespace veln::x11 {
namespace {

TEST(EmbeddedRootPaneTest, ARootPaneAnsweredElseWhereThanItsContainerOfTheSameSizeIsMovedThere)
{
    struct Case {
        const char* name;
        Rect answered;
        Rect container;
        std::optional<Point> shift;
    };
    const Case cases[] = {
        {"under a menu bar 25 high, answered at the window content's top", Rect(0, 19, 1280, 756),
         Rect(0, 44, 1280, 756), Point{0, 25}},
        {"a window away from the corner", Rect(200, 140, 800, 500), Rect(200, 165, 800, 500), Point{0, 25}},
        {"answered where it is shown", Rect(0, 44, 1280, 756), Rect(0, 44, 1280, 756), std::nullopt},
        {"within rounding", Rect(0, 44, 1280, 756), Rect(1, 45, 1279, 757), std::nullopt},
        {"a container larger than the pane: a part of it, not the pane's place", Rect(0, 19, 1280, 700),
         Rect(0, 44, 1280, 756), std::nullopt},
        {"a pane without a size", Rect(0, 19, 0, 0), Rect(0, 44, 0, 0), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EmbeddedRootPane::shift(c.answered, c.container), c.shift);
    }
}

} // namespace
} // namespace veln::x11
