// Which facilities a Wayland session's desktop takes, from what the session offers.
#include "platform/wayland/WaylandFacilities.h"

#include <gtest/gtest.h>

namespace veln::wayland {
namespace {

TEST(WaylandFacilitiesTest, TheInputMethodAndTheAccessibilityBusAreBothNeededAndNothingOfX11HoldsKeys)
{
    struct Case {
        const char* name;
        SessionOffers offers;
        bool usable;
        const char* missing;
        bool x11Clipboard;
    };
    const Case cases[] = {
        {"everything, with Xwayland", {true, true, true}, true, "", true},
        {"everything, Wayland only", {true, true, false}, true, "", false},
        {"no IBus daemon", {true, false, true}, false, "no IBus daemon answers", false},
        {"no accessibility bus", {false, true, true}, false, "no accessibility bus answers", false},
        {"neither", {false, false, false}, false, "no IBus daemon answers; no accessibility bus answers", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plan = planFacilities(c.offers);
        EXPECT_EQ(plan.usable, c.usable);
        EXPECT_EQ(plan.missing, c.missing);
        EXPECT_EQ(plan.accessibility, c.usable);
        EXPECT_EQ(plan.inputMethod, c.usable);
        EXPECT_EQ(plan.x11Clipboard, c.x11Clipboard);
        // An X server beside the compositor shows only its own few clients: its key tap would hold
        // their keys only, its capture would show only their windows, and no overlay can be placed
        // without the caret's place on screen.
        EXPECT_FALSE(plan.x11KeyTap);
        EXPECT_FALSE(plan.screenCapture);
        EXPECT_FALSE(plan.overlayPanel);
    }
}

} // namespace
} // namespace veln::wayland
