#include "platform/x11/X11Screens.h"

#include "x11/HeadlessDesktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace veln::x11 {
namespace {

using test::HeadlessDesktop;

class X11ScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        ASSERT_EQ(session->editor("focus text"), "ok");
        screens = X11Screens::open();
        ASSERT_TRUE(screens);
        display = XOpenDisplay(session->display().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
    }

    HeadlessDesktop* session = nullptr;
    std::shared_ptr<X11Screens> screens;
    Display* display = nullptr;
};

TEST_F(X11ScreensTest, OneScreenTheSizeOfTheRootWithTheWorkAreaAsItsVisiblePart)
{
    EXPECT_EQ(screens->screens(), (std::vector<Screen>{{Rect(0, 0, 1280, 800), Rect(0, 0, 1280, 800)}}));

    // A panel along the top leaves the rest to windows: counted from the bottom it ends below it.
    const ::Window root = DefaultRootWindow(display);
    const Atom workArea = XInternAtom(display, "_NET_WORKAREA", False);
    const long area[4] = {0, 30, 1280, 770};
    XChangeProperty(display, root, workArea, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(area), 4);
    XSync(display, False);
    EXPECT_EQ(screens->screens(), (std::vector<Screen>{{Rect(0, 0, 1280, 800), Rect(0, 0, 1280, 770)}}));
    XDeleteProperty(display, root, workArea);
    XSync(display, False);
}

TEST_F(X11ScreensTest, WindowsFrontToBackWithTheirProcessAndOverlaysAboveTheNormalLayer)
{
    // An overlay above everything, and an unmapped window that is not on screen.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const ::Window overlay = XCreateWindow(display, DefaultRootWindow(display), 300, 200, 120, 24, 0, CopyFromParent,
                                           InputOutput, nullptr, CWOverrideRedirect, &attributes);
    XMapRaised(display, overlay);
    const ::Window hidden = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 50, 50, 0, 0, 0);
    XSync(display, False);

    const auto windows = screens->onScreenWindows();
    ASSERT_TRUE(windows);
    auto find = [&](auto&& match) { return std::find_if(windows->begin(), windows->end(), match); };
    const auto top = find([&](const WindowInfo& w) { return w.number == static_cast<std::int64_t>(overlay); });
    const auto editor = find([&](const WindowInfo& w) { return w.ownerPid == session->editorPid(); });
    ASSERT_NE(top, windows->end());
    ASSERT_NE(editor, windows->end());
    EXPECT_LT(top, editor) << "front to back";
    EXPECT_EQ(top->layer, X11Screens::overlayLayer);
    EXPECT_EQ(top->bounds, Rect(300, 200, 120, 24));
    EXPECT_EQ(editor->layer, 0);
    EXPECT_EQ(editor->name, "Test Editor");
    EXPECT_EQ(editor->ownerName, "veln_test_editor");
    ASSERT_TRUE(editor->bounds);
    EXPECT_EQ(editor->bounds->origin, (Point{40, 40}));
    EXPECT_EQ(find([&](const WindowInfo& w) { return w.number == static_cast<std::int64_t>(hidden); }), windows->end());

    XDestroyWindow(display, overlay);
    XDestroyWindow(display, hidden);
    XSync(display, False);
}

} // namespace
} // namespace veln::x11
