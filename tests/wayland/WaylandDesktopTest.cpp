// The Wayland desktop put in place of the simulated one: all of it where the session's IBus daemon
// and accessibility bus answer, nothing of it where the daemon does not.
#include "platform/wayland/WaylandDesktop.h"

#include "platform/linux/LinuxPlatform.h"
#include "platform/EventSystem.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/SimPlatform.h"
#include "platform/wayland/AtspiWorkspace.h"
#include "platform/x11/X11Pasteboard.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"
#include "wayland/SessionUnderTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace veln::wayland {
namespace {

TEST(WaylandDesktopTest, TheSessionsFacilitiesReplaceTheSimulatedOnesOnlyWhereItAnswers)
{
    auto& session = test::sessionUnderTest();
    if (!session.weston->westonMissing().empty())
        GTEST_SKIP() << session.weston->westonMissing();
    ASSERT_EQ(session.weston->failure(), "");

    struct Case {
        const char* name;
        std::string ibusAddress;
        bool usable;
    };
    const Case cases[] = {
        {"the session's daemon", session.weston->ibus().address(), true},
        {"no daemon", "unix:path=" + session.weston->folder() + "/no-daemon", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestLoop loop;
        test::TempDir home;
        // The engine's library reads the process's own environment.
        const std::string previous = std::getenv("IBUS_ADDRESS") ? std::getenv("IBUS_ADDRESS") : "";
        ::setenv("IBUS_ADDRESS", c.ibusAddress.c_str(), 1);
        auto platform = linux_platform::makePlatform(home.path() / "defaults.json");
        sim::attachDesktop(*platform);
        // The page's own keys are no keys of the session's applications.
        std::dynamic_pointer_cast<sim::SimEventSystem>(platform->events)->setListenAccess(false);
        const Platform before = *platform;

        const auto facilities = addDesktopFacilities(*platform);
        EXPECT_EQ(facilities.usable, c.usable) << facilities.missing;
        if (c.usable) {
            EXPECT_NE(platform->accessibility, before.accessibility);
            EXPECT_TRUE(std::dynamic_pointer_cast<AtspiWorkspace>(platform->workspace));
            EXPECT_NE(platform->events, before.events) << "keys come through the engine";
            EXPECT_NE(platform->windows, before.windows) << "the ghost is the engine's preedit";
            EXPECT_TRUE(std::dynamic_pointer_cast<x11::X11Pasteboard>(platform->pasteboard))
                << "the session's X server carries the clipboard";
            EXPECT_EQ(platform->screenCapture, nullptr) << "the page's windows are not the user's screen";
            // The keys reach Veln where "Veln" is the input source, and that is their access.
            ASSERT_TRUE(session.weston->ibus().setGlobalEngine("veln"));
            EXPECT_TRUE(loop.loop.runUntil([&] { return platform->events->listenAccessGranted(); }, Millis(10000)))
                << "Veln is the input source";
        } else {
            EXPECT_EQ(facilities.missing, "no IBus daemon answers");
            EXPECT_EQ(platform->accessibility, before.accessibility);
            EXPECT_EQ(platform->workspace, before.workspace);
            EXPECT_EQ(platform->events, before.events);
            EXPECT_EQ(platform->windows, before.windows);
            EXPECT_EQ(platform->pasteboard, before.pasteboard);
            EXPECT_EQ(platform->screenCapture, before.screenCapture);
            EXPECT_EQ(platform->statusBar, before.statusBar);
        }
        ::setenv("IBUS_ADDRESS", previous.c_str(), 1);
    }
}

} // namespace
} // namespace veln::wayland
