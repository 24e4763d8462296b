// What is in front on the real desktop, with a window manager (openbox, four desktops) and
// without: the Space notification follows the current desktop, and a front-window watch ends once
// when another window becomes active, the desktop changes, its window goes or its process ends,
// and not when a key grab moves the focus for a moment.
#include "platform/x11/X11Workspace.h"

#include "platform/x11/AtspiAccessibility.h"
#include "support/TestLoop.h"
#include "x11/HeadlessDesktop.h"

// Before Xlib, whose None is a macro.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>
#include <memory>

#include <unistd.h>

namespace veln::x11 {
namespace {

using test::HeadlessDesktop;
using namespace std::chrono_literals;

class FrontWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        editorWindow = session->windowOf(session->editorPid());
        ASSERT_NE(editorWindow, 0u);
    }

    void TearDown() override
    {
        if (xterm > 0)
            session->end(xterm);
        if (session && session->windowManagerRuns()) {
            session->switchDesktop(0);
            session->stopWindowManager();
        }
        // The next tests find the editor in front, as the session started.
        if (session) {
            editorWindow = session->windowOf(session->editorPid());
            session->activate(editorWindow);
        }
    }

    void openWorkspace()
    {
        ax = AtspiAccessibility::connect();
        ASSERT_TRUE(ax) << "the accessibility bus does not answer";
        workspace = X11Workspace::open(ax, nullptr);
        ASSERT_TRUE(workspace);
    }

    // A terminal (no accessibility at all), in front once it shows.
    void startTerminal()
    {
        xterm = session->launch({"xterm", "-geometry", "60x10+400+300"});
        ASSERT_GT(xterm, 0);
        xtermWindow = session->windowOf(xterm);
        ASSERT_NE(xtermWindow, 0u) << "xterm shows no window";
        ASSERT_TRUE(session->activate(xtermWindow));
    }

    struct Followed {
        std::unique_ptr<FrontWindowWatch> watch;
        int ends = 0;
    };
    std::unique_ptr<Followed> follow(pid_t pid)
    {
        auto followed = std::make_unique<Followed>();
        followed->watch = workspace->watchFrontWindow(pid, [f = followed.get()] { ++f->ends; });
        return followed;
    }

    bool endsOnce(Followed& followed)
    {
        if (!loop.loop.runUntil([&] { return followed.ends > 0; }, Millis(5000)))
            return false;
        loop.loop.runPending();
        return followed.ends == 1 && followed.watch->ended() && !followed.watch->stillInFront();
    }

    test::TestLoop loop;
    HeadlessDesktop* session = nullptr;
    unsigned long editorWindow = 0;
    pid_t xterm = 0;
    unsigned long xtermWindow = 0;
    std::shared_ptr<AtspiAccessibility> ax;
    std::shared_ptr<X11Workspace> workspace;
};

TEST_F(FrontWindowTest, TheSpaceNotificationFollowsTheWindowManagersDesktop)
{
    ASSERT_TRUE(session->startWindowManager(4));
    ASSERT_TRUE(session->activate(editorWindow));
    openWorkspace();
    int heard = 0;
    auto subscription = workspace->onActiveSpaceDidChange([&] { ++heard; });
    int heardByDropped = 0;
    auto dropped = workspace->onActiveSpaceDidChange([&] { ++heardByDropped; });
    dropped.reset();

    ASSERT_TRUE(session->switchDesktop(2));
    EXPECT_TRUE(loop.loop.runUntil([&] { return heard == 1; }, Millis(5000)));
    ASSERT_TRUE(session->switchDesktop(0));
    EXPECT_TRUE(loop.loop.runUntil([&] { return heard == 2; }, Millis(5000)));
    // The active window changing on the same desktop is no Space change.
    ASSERT_TRUE(session->activate(editorWindow));
    loop.loop.runUntil([] { return false; }, Millis(200));
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(heardByDropped, 0);
}

TEST_F(FrontWindowTest, AWatchEndsOnceWhenWhatIsInFrontChanges)
{
    ASSERT_TRUE(session->startWindowManager(4));
    openWorkspace();
    struct Case {
        const char* name;
        bool watchTerminal; // else the editor
        std::function<void()> change;
    };
    const Case cases[] = {
        {"another application's window becomes active", false,
         [&] { ASSERT_TRUE(session->activate(xtermWindow)); }},
        {"the desktop is switched", false, [&] { ASSERT_TRUE(session->switchDesktop(1)); }},
        {"the application is killed", true, [&] { ASSERT_TRUE(session->end(xterm)); }},
        {"the application ends normally", true, [&] { ASSERT_TRUE(session->end(xterm, SIGTERM)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(session->switchDesktop(0));
        startTerminal();
        if (!c.watchTerminal) {
            ASSERT_TRUE(session->activate(editorWindow));
        }
        auto followed = follow(c.watchTerminal ? xterm : session->editorPid());
        ASSERT_TRUE(followed->watch);
        EXPECT_FALSE(followed->watch->ended());
        EXPECT_TRUE(followed->watch->stillInFront());
        c.change();
        EXPECT_TRUE(endsOnce(*followed));
        if (xterm > 0 && !c.watchTerminal)
            session->end(xterm);
        xterm = 0;
    }
}

TEST_F(FrontWindowTest, AWatchForAnApplicationNotInFrontHasEndedWithoutATelling)
{
    ASSERT_TRUE(session->startWindowManager(4));
    openWorkspace();
    startTerminal();
    auto followed = follow(session->editorPid());
    ASSERT_TRUE(followed->watch);
    EXPECT_TRUE(followed->watch->ended());
    EXPECT_FALSE(followed->watch->stillInFront());
    loop.loop.runPending();
    EXPECT_EQ(followed->ends, 0);
}

TEST_F(FrontWindowTest, AWatchEndsOnceWhenTheElementItFollowsGoes)
{
    openWorkspace();
    auto focusedElement = [&](const char* widget) {
        EXPECT_EQ(session->editor(std::string("focus ") + widget), "ok");
        return ax->copyAttribute(ax->systemWide(), "AXFocusedUIElement").value.asElement();
    };
    struct Case {
        const char* name;
        bool askAtOnce; // asked right after the element went, before its application's events are read
    };
    const Case cases[] = {{"the application's event tells", false}, {"a call on the element tells", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(session->activate(editorWindow));
        auto followed = follow(session->editorPid());
        ASSERT_TRUE(followed->watch);
        ASSERT_FALSE(followed->watch->ended());

        // Another element of the window going leaves the watch alone.
        const AXElement text = focusedElement("text");
        ASSERT_TRUE(text);
        followed->watch->followElement(text);
        ASSERT_EQ(session->editor("renew-search"), "ok");
        loop.loop.runUntil([] { return false; }, Millis(200));
        EXPECT_EQ(followed->ends, 0);
        EXPECT_TRUE(followed->watch->stillInFront());

        // The followed one going (the window stays) ends it.
        const AXElement search = focusedElement("search");
        ASSERT_TRUE(search);
        followed->watch->followElement(search);
        EXPECT_TRUE(followed->watch->stillInFront());
        ASSERT_EQ(session->editor("renew-search"), "ok");
        if (c.askAtOnce) {
            EXPECT_FALSE(followed->watch->stillInFront());
        }
        EXPECT_TRUE(endsOnce(*followed));
    }
}

TEST_F(FrontWindowTest, WithoutAWindowManagerTheFocusTellsAndAKeyGrabDoesNot)
{
    openWorkspace();
    startTerminal();
    ASSERT_TRUE(session->activate(editorWindow));
    auto followed = follow(session->editorPid());
    ASSERT_TRUE(followed->watch);
    ASSERT_FALSE(followed->watch->ended());

    // A tap holding a key grabs the keyboard: the editor hears its focus go and come back.
    Display* other = XOpenDisplay(session->display().c_str());
    ASSERT_TRUE(other);
    ASSERT_EQ(XGrabKeyboard(other, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(other, False);
    XUngrabKeyboard(other, CurrentTime);
    XSync(other, False);
    XCloseDisplay(other);
    loop.loop.runUntil([] { return false; }, Millis(200));
    EXPECT_EQ(followed->ends, 0);
    EXPECT_TRUE(followed->watch->stillInFront());

    ASSERT_TRUE(session->activate(xtermWindow));
    EXPECT_TRUE(endsOnce(*followed));
}

} // namespace
} // namespace veln::x11
