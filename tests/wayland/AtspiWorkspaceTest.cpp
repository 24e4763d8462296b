// The workspace of a Wayland session, told by the accessibility bus: gedit windows and GTK 4 windows
// on Weston, each of its own process, taking the focus in turn.
#include "platform/wayland/AtspiWorkspace.h"

#include "platform/ProcessRunner.h"
#include "platform/x11/AtspiAccessibility.h"
#include "support/SessionProcesses.h"
#include "support/TestLoop.h"
#include "wayland/SessionUnderTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace veln::wayland {
namespace {

class AtspiWorkspaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto& session = test::sessionUnderTest();
        if (!session.weston->westonMissing().empty())
            GTEST_SKIP() << session.weston->westonMissing();
        ASSERT_EQ(session.weston->failure(), "");
        weston = session.weston.get();
        accessibility = x11::AtspiAccessibility::connect();
        ASSERT_TRUE(accessibility) << "the session's accessibility bus does not answer";
        workspace = AtspiWorkspace::open(accessibility, nullptr);
    }

    std::optional<std::int32_t> frontPid()
    {
        const auto app = workspace->frontmostApplication();
        return app ? std::optional<std::int32_t>(app->pid) : std::nullopt;
    }
    bool eventually(const std::function<bool()>& done)
    {
        return loop.loop.runUntil(done, Millis(30000));
    }

    test::TestLoop loop;
    test::WestonSession* weston = nullptr;
    std::shared_ptr<x11::AtspiAccessibility> accessibility;
    std::shared_ptr<AtspiWorkspace> workspace;
};

TEST_F(AtspiWorkspaceTest, TheWindowActiveOnTheBusIsInFrontUntilAnotherTakesTheFocus)
{
    const pid_t first = weston->editorPid();
    ASSERT_TRUE(eventually([&] { return frontPid() == first; })) << "gedit's window never became active on the bus";
    const auto app = workspace->frontmostApplication();
    EXPECT_EQ(app->bundleIdentifier, "gedit") << "known by its program";
    EXPECT_FALSE(app->localizedName.empty());
    EXPECT_FALSE(workspace->activate(first)) << "the compositor lets no client raise another's window";

    // The browser page that shows this program's windows is this program.
    workspace->setOwnWindowTitle("Untitled Document");
    EXPECT_EQ(frontPid(), ::getpid());
    workspace->setOwnWindowTitle("");

    std::vector<std::int32_t> heard;
    const Subscription activations =
        workspace->onDidActivateApplication([&](const RunningApplication& a) { heard.push_back(a.pid); });
    bool firstEnded = false;
    auto watch = workspace->watchFrontWindow(first, [&] { firstEnded = true; });
    ASSERT_TRUE(watch);
    EXPECT_TRUE(watch->stillInFront());

    const pid_t second = weston->launchEditor();
    ASSERT_GT(second, 0);
    EXPECT_TRUE(eventually([&] { return firstEnded && frontPid() == second; }))
        << "the first window's watch did not end when the second took the focus";
    EXPECT_TRUE(watch->ended());
    EXPECT_TRUE(eventually([&] { return !heard.empty() && heard.back() == second; }));
    // A watch asked for a process that is not in front has ended from the start.
    bool neverTold = true;
    EXPECT_TRUE(workspace->watchFrontWindow(first, [&] { neverTold = false; })->ended());

    // The front window's new title is heard (a browser showing this program's page in the tab it
    // switched to): typing in gedit marks its title as changed.
    workspace->setOwnWindowTitle("*Untitled");
    EXPECT_EQ(frontPid(), second);
    weston->type("a");
    EXPECT_TRUE(eventually([&] { return frontPid() == ::getpid(); })) << "the window's new title was not heard";
    workspace->setOwnWindowTitle("");

    const auto running = workspace->runningApplications();
    const auto at = [&](pid_t pid) { return std::find_if(running.begin(), running.end(), [&](const auto& a) { return a.pid == pid; }); };
    ASSERT_NE(at(first), running.end());
    ASSERT_NE(at(second), running.end());
    EXPECT_LT(at(first), at(second)) << "in the order they started";

    // The second window's watch ends with its process.
    bool secondEnded = false;
    auto secondWatch = workspace->watchFrontWindow(second, [&] { secondEnded = true; });
    ASSERT_TRUE(secondWatch);
    ASSERT_TRUE(weston->end(second));
    EXPECT_TRUE(eventually([&] { return secondEnded; }));
    loop.loop.runPending();
    EXPECT_TRUE(neverTold);
    // The compositor gives the focus back to the window left.
    EXPECT_TRUE(eventually([&] { return frontPid() == first; }));
}

// GTK 4 tells a window's activation only as a change of the window's state, without the window
// events of GTK 3 and the shell: between two GTK 4 windows nothing else is told.
TEST_F(AtspiWorkspaceTest, AGtk4WindowThatTakesTheFocusIsInFront)
{
#ifndef VELN_TEST_EDITOR_GTK4
    GTEST_SKIP() << "the GTK 4 editor was not built";
#else
    struct Editor {
        pid_t pid = -1;
        int in = -1;
        int out = -1;
        std::string buffer;
    };
    auto start = [&](Editor& editor) {
        int toEditor[2];
        int fromEditor[2];
        ASSERT_EQ(::pipe2(toEditor, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(fromEditor, O_CLOEXEC), 0);
        editor.pid = weston->launch({VELN_TEST_EDITOR_GTK4}, {"GSK_RENDERER=cairo"}, toEditor[0], fromEditor[1]);
        ::close(toEditor[0]);
        ::close(fromEditor[1]);
        editor.in = toEditor[1];
        editor.out = fromEditor[0];
        ASSERT_GT(editor.pid, 0);
        ASSERT_EQ(test::SessionProcesses::readLine(editor.out, editor.buffer, std::chrono::seconds(30)), "ready")
            << "the GTK 4 editor did not come up focused on the compositor";
    };
    auto stop = [&](Editor& editor) {
        if (editor.pid > 0)
            weston->end(editor.pid);
        for (const int fd : {editor.in, editor.out})
            if (fd >= 0)
                ::close(fd);
    };
    Editor first;
    Editor second;
    start(first);
    EXPECT_TRUE(eventually([&] { return frontPid() == first.pid; }));
    if (!HasFailure())
        start(second);
    EXPECT_TRUE(eventually([&] { return frontPid() == second.pid; }))
        << "the second GTK 4 window's activation was not heard";
    stop(second);
    stop(first);
#endif
}

TEST_F(AtspiWorkspaceTest, AWindowActiveBeforeItCouldBeReadIsFoundAtTheNextAsk)
{
    const pid_t editor = weston->editorPid();
    ASSERT_TRUE(eventually([&] { return frontPid() == editor; })) << "gedit's window never became active on the bus";
    // Stopped, the editor answers no call: the new workspace's first look finds no active window,
    // and the editor tells no change once it runs again.
    ASSERT_EQ(::kill(editor, SIGSTOP), 0);
    const auto late = AtspiWorkspace::open(accessibility, nullptr);
    ASSERT_EQ(::kill(editor, SIGCONT), 0);
    EXPECT_TRUE(eventually([&] {
        const auto app = late->frontmostApplication();
        return app && app->pid == editor;
    })) << "the window active before the workspace could read it was never found";
}

} // namespace
} // namespace veln::wayland
