#include "platform/Platform.h"

#include "base/DebugLog.h"
#include "base/Environment.h"
#include "platform/DefaultsStore.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/sim/CapturedSystemLog.h"
#include "platform/sim/SimPlatform.h"
#include "support/StderrCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace veln {
namespace {

void expectEveryFacility(const Platform& platform)
{
    EXPECT_TRUE(platform.defaults);
    EXPECT_TRUE(platform.systemLog);
    EXPECT_TRUE(platform.systemInfo);
    EXPECT_TRUE(platform.http);
    EXPECT_TRUE(platform.processes);
    EXPECT_TRUE(platform.loginItems);
    EXPECT_TRUE(platform.windows);
    EXPECT_TRUE(platform.application);
    EXPECT_TRUE(platform.statusBar);
    EXPECT_TRUE(platform.notifications);
    EXPECT_TRUE(platform.updates);
    EXPECT_TRUE(platform.bundle);
    EXPECT_TRUE(platform.accessibility);
    EXPECT_TRUE(platform.events);
    EXPECT_TRUE(platform.workspace);
    EXPECT_TRUE(platform.pasteboard);
    EXPECT_TRUE(platform.screens);
    EXPECT_TRUE(platform.fonts);
}

TEST(PlatformTest, BothBundlesCarryEveryFacility)
{
    test::TempDir dir;
    expectEveryFacility(*sim::SimPlatform::make());
    // What main() builds: the Linux facilities around the simulated desktop.
    auto linux = linux_platform::makePlatform(dir / "defaults.json");
    EXPECT_FALSE(linux->accessibility) << "the desktop is main's choice";
    EXPECT_TRUE(sim::attachDesktop(*linux));
    expectEveryFacility(*linux);
}

TEST(PlatformTest, TheLinuxBundleReadsTheGivenDefaultsFile)
{
    test::TempDir dir;
    std::ofstream(dir / "defaults.json") << R"({"model": "varo"})";
    auto platform = linux_platform::makePlatform(dir / "defaults.json");
    EXPECT_EQ(platform->defaults->get("model"), nlohmann::json("varo"));
}

TEST(PlatformTest, ScopedPlatformRestoresThePreviousBundle)
{
    auto outer = sim::SimPlatform::make();
    ScopedPlatform first(outer);
    {
        ScopedPlatform second(sim::SimPlatform::make());
        EXPECT_NE(&Platform::current(), outer.get());
    }
    EXPECT_EQ(&Platform::current(), outer.get());
    EXPECT_EQ(&sim::SimPlatform::current(), outer.get());
}

// Under TARNO_DEBUG_TAP the diagnostic lines reach the installed bundle's system log, redacted,
// on the program's one channel; with no bundle installed they reach no system log at all.
TEST(PlatformTest, DiagnosticLinesMirrorIntoTheInstalledSystemLog)
{
    Environment::Override on(std::map<std::string, std::string>{{"TARNO_DEBUG_TAP", ""}});
    resetTarnoDebugEnabled();
    auto platform = sim::SimPlatform::make();
    auto& captured = static_cast<sim::CapturedSystemLog&>(*platform->systemLog);
    {
        ScopedPlatform scoped(platform);
        test::StderrCapture err;
        logLine("typed secret text");
        err.finish();
    }
    test::StderrCapture err;
    logLine("after the platform is gone");
    err.finish();
    resetTarnoDebugEnabled();

    const auto entries = captured.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].subsystem, "app.tarno");
    EXPECT_EQ(entries[0].category, "input");
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[0].privacy, LogPrivacy::privateText) << "typed text must be redacted";
    EXPECT_EQ(entries[0].message, "typed secret text");
}

} // namespace
} // namespace veln
