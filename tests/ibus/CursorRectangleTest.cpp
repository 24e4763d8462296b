// Which caret rectangles told by input-method clients can be where the caret is.
#include "platform/ibus/CursorRectangle.h"

#include <gtest/gtest.h>

namespace veln::ibus {
namespace {

TEST(CursorRectangleTest, PlausibleCarets)
{
    const Rect screen(0, 0, 1024, 768);
    struct Case {
        const char* name;
        Rect cursor;
        bool plausible;
    };
    const Case cases[] = {
        {"a text line's caret (GTK 3, width 0)", Rect(401, 95, 0, 18), true},
        {"a Qt caret one pixel wide", Rect(555, 255, 1, 17), true},
        {"at the screen's last pixels", Rect(1000, 750, 1, 18), true},
        {"nothing told (all zero)", Rect(0, 0, 0, 0), false},
        {"zero height", Rect(300, 200, 0, 0), false},
        {"a window-sized height (GTK 4)", Rect(126, 128, 50, 320), false},
        {"negative height", Rect(300, 200, 0, -18), false},
        {"left of the screen", Rect(-40, 200, 0, 18), false},
        {"below the screen", Rect(300, 760, 0, 18), false},
        {"right of the screen", Rect(1030, 200, 0, 18), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isPlausibleCursor(c.cursor, screen), c.plausible) << c.name;
}

} // namespace
} // namespace veln::ibus
