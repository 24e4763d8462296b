#include "app/StandardLaunchServices.h"

#include "app/AppDelegate.h"
#include "app/DebugLog.h"
#include "app/SettingsStore.h"
#include "app/Telemetry.h"
#include "app/Updater.h"
#include "base/Environment.h"
#include "platform/Platform.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/sim/MemoryAppBundle.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimNotificationCenter.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimUpdateFramework.h"
#include "support/LoopbackServer.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

struct StandardLaunchServicesTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{Platform::makeSimulated()};
    Environment::Override env{std::map<std::string, std::string>{}};

    ~StandardLaunchServicesTest() override
    {
        t.loop.runPending();
        Telemetry::resetShared();
        Updater::resetShared();
        Platform::current().http.reset();
        SettingsStore::resetShared();
        DebugLog::resetShared();
    }
};

TEST_F(StandardLaunchServicesTest, ReleaseNotesShowUntilThisVersionWasSeen)
{
    StandardLaunchServices services;
    auto& bundle = static_cast<sim::MemoryAppBundle&>(*Platform::current().bundle);
    auto& defaults = *Platform::current().defaults;
    bundle.setInfo("CFBundleShortVersionString", "1.3");
    EXPECT_TRUE(services.whatsNewShouldShow()) << "never seen";
    defaults.set("lastSeenReleaseNotesVersion", "1.2");
    EXPECT_TRUE(services.whatsNewShouldShow()) << "seen an older version";
    services.markWhatsNewSeen();
    EXPECT_EQ(defaults.get("lastSeenReleaseNotesVersion"), nlohmann::json("1.3"));
    EXPECT_FALSE(services.whatsNewShouldShow());
    bundle.removeInfo("CFBundleShortVersionString");
    EXPECT_TRUE(services.whatsNewShouldShow());
    services.markWhatsNewSeen();
    EXPECT_EQ(defaults.get("lastSeenReleaseNotesVersion"), nlohmann::json("0"));
}

TEST_F(StandardLaunchServicesTest, TheNormalLaunchReachesTheRealServicesAndQuitSavesOnce)
{
    test::LoopbackServer server;
    Platform::current().http = std::make_shared<linux_platform::CurlHttpClient>();
    Platform::current().defaults->set("serviceBaseURL", server.url(""));
    server.on("GET", "/api/ping", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

    std::vector<std::string> hooks;
    StandardLaunchServices::Hooks h;
    h.createCoordinator = [&] { hooks.push_back("create"); };
    h.startCoordinator = [&] { hooks.push_back("start"); };
    h.saveNgramModelIfDirty = [&] { hooks.push_back("save"); };
    h.refreshPermissions = [&] { hooks.push_back("refresh"); };
    auto delegate = AppDelegate::create(std::make_shared<StandardLaunchServices>(h));
    auto& app = static_cast<sim::SimApplication&>(*Platform::current().application);
    app.setDelegate(delegate.get());
    app.finishLaunching();

    EXPECT_EQ(hooks, (std::vector<std::string>{"create", "start", "refresh"}));
    EXPECT_EQ(static_cast<sim::SimStatusBar&>(*Platform::current().statusBar).items().size(), 1u);
    EXPECT_EQ(static_cast<sim::SimUpdateFramework&>(*Platform::current().updates).controllersMade(), 1);
    EXPECT_EQ(static_cast<sim::SimNotificationCenter&>(*Platform::current().notifications).authorizationRequests().size(), 1u);
    ASSERT_TRUE(server.waitForRequests(1)) << "no launch ping";
    EXPECT_EQ(server.received()[0].path, "/api/ping");
    EXPECT_TRUE(delegate->onboardingWindow());

    ASSERT_TRUE(delegate->menuBar()->statusItem()->choose("Check for Updates…"));
    EXPECT_EQ(static_cast<sim::SimUpdateFramework&>(*Platform::current().updates).checkReports().size(), 1u);

    ASSERT_TRUE(delegate->menuBar()->statusItem()->choose("Quit Veln"));
    EXPECT_EQ(hooks.back(), "save");
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "save"), 1);
    EXPECT_EQ(app.exitStatus(), 0);
}

} // namespace
} // namespace veln
