// A tap standing aside for another source of keys (an input method serving the focused field)
// holds no key, ghost or not, so that the application gets each key once, from that source; it
// holds them again as soon as it stops standing aside. Asked, it still holds Tab (an application
// that keeps Tab from its input method), marked as held back, and nothing else.
#include "platform/x11/X11EventSystem.h"

#include "x11/HeadlessDesktop.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace veln::x11 {
namespace {

using namespace std::chrono_literals;

TEST(X11EventTapStandAsideTest, AStandingAsideTapHoldsNoKeyUntilItStopsStandingAside)
{
    auto* session = test::HeadlessDesktop::shared();
    ASSERT_NE(session, nullptr) << test::HeadlessDesktop::failure();
    Display* keyboard = XOpenDisplay(nullptr);
    ASSERT_NE(keyboard, nullptr);
    auto events = X11EventSystem::open();
    ASSERT_TRUE(events);
    ASSERT_EQ(session->editor("focus text"), "ok");
    ASSERT_TRUE(session->editor("keys"));

    // The keys the editor got after typing `key`: the End key typed after it marks the end.
    auto typed = [&](KeySym key) {
        for (KeySym k : {key, static_cast<KeySym>(XK_End)}) {
            XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, k), True, CurrentTime);
            XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, k), False, CurrentTime);
        }
        XFlush(keyboard);
        std::string keys;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            keys += session->editor("keys").value_or("keys").substr(4);
            if (keys.size() >= 4 && keys.compare(keys.size() - 4, 4, " End") == 0)
                return keys.substr(0, keys.size() - 4);
        }
        return keys + " (no marker)";
    };

    // Made while standing aside, with a ghost shown and Esc held: still nothing is held.
    events->standAside(true);
    events->overlayVisibilityChanged(true);
    std::atomic<int> heldTabs{0};
    std::atomic<int> passingTabs{0};
    auto tap = events->createTap(TapLocation::session, TapPlacement::headInsert, TapOptions::active,
                                 eventMaskBit(EventType::keyDown),
                                 [&](const KeyEvent& key) -> std::optional<KeyEvent> {
                                     if (key.type == EventType::keyDown && key.keyCode == KeyCode::tab)
                                         ++(key.heldBack ? heldTabs : passingTabs);
                                     return std::nullopt;
                                 });
    ASSERT_TRUE(tap);
    tap->holdKey(KeyCode::escape, 0);
    std::thread runner([&tap] { tap->run(); });
    ASSERT_TRUE(events->waitUntilHeld(5s));
    EXPECT_EQ(typed(XK_Tab), " Tab");
    EXPECT_EQ(typed(XK_Escape), " Escape");

    events->standAside(false);
    ASSERT_TRUE(events->waitUntilHeld(5s));
    EXPECT_EQ(typed(XK_Tab), "") << "held and swallowed again";
    EXPECT_EQ(typed(XK_Escape), "");

    events->standAside(true);
    ASSERT_TRUE(events->waitUntilHeld(5s));
    EXPECT_EQ(typed(XK_Right), " Right");

    // Standing aside, with Tab asked for: Tab alone is held.
    events->holdTabAside(true);
    heldTabs = 0;
    passingTabs = 0;
    EXPECT_EQ(typed(XK_Tab), "") << "held and swallowed";
    EXPECT_EQ(typed(XK_Right), " Right");
    EXPECT_EQ(typed(XK_Escape), " Escape");
    EXPECT_EQ(heldTabs.load(), 1);
    EXPECT_EQ(passingTabs.load(), 0) << "a held key is seen once, as held";
    events->holdTabAside(false);
    ASSERT_TRUE(events->waitUntilHeld(5s));
    EXPECT_EQ(typed(XK_Tab), " Tab");
    EXPECT_EQ(heldTabs.load(), 1);

    tap->invalidate();
    runner.join();
    events->overlayVisibilityChanged(false);
    events->standAside(false);
    XCloseDisplay(keyboard);
}

} // namespace
} // namespace veln::x11
