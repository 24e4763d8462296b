#include "app/StandardLaunchServices.h"

#include "platform/sim/ScriptedVisionLanguageRuntime.h"
#include "prediction/ScriptedLlama.h"

#include "app/AppDelegate.h"
#include "base/DebugLog.h"
#include "app/Feedback.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"
#include "app/Telemetry.h"
#include "app/Updater.h"
#include "base/Environment.h"
#include "base/SerialExecutor.h"
#include "coordinator/GhostDiag.h"
#include "coordinator/PredictionHistory.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/MemoryAppBundle.h"
#include "platform/sim/ScriptedHttpClient.h"
#include "platform/sim/SimWindowSystem.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/SimNotificationCenter.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimUpdateFramework.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"
#include "support/SharedInstances.h"
#include "ui/kit/ViewDriver.h"
#include "ui/kit/WindowHost.h"
#include "ui/onboarding/OnboardingView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace veln {
namespace {

struct StandardLaunchServicesTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{sim::SimPlatform::make()};
    Environment::Override env{std::map<std::string, std::string>{}};

    ~StandardLaunchServicesTest() override
    {
        t.loop.runPending();
        test::resetSharedInstances();
        Telemetry::setRecordSource(nullptr);
        Feedback::setPlacementSummarySource(nullptr);
        Platform::current().http.reset();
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

TEST_F(StandardLaunchServicesTest, AnUpdatedUserSeesTheBundlesNotesOnceAndTheButtonClosesThem)
{
    auto& bundle = static_cast<sim::MemoryAppBundle&>(*Platform::current().bundle);
    bundle.setInfo("CFBundleShortVersionString", "1.3");
    bundle.setData("releases", "json",
                   R"([{"version":"1.3","date":"","tag":"beta","headline":"Sharper ghosts.","items":["Tab takes a word."]}])");
    Platform::current().defaults->set("onboarded", true);
    StandardLaunchServices::Hooks withoutCoordinator;
    withoutCoordinator.makeCoordinator = [] { return std::unique_ptr<AppCoordinator>(); };

    auto delegate = AppDelegate::create(std::make_shared<StandardLaunchServices>(withoutCoordinator));
    auto& app = static_cast<sim::SimApplication&>(*Platform::current().application);
    app.setDelegate(delegate.get());
    app.finishLaunching();
    auto window = delegate->whatsNewWindow();
    ASSERT_TRUE(window);
    auto host = std::dynamic_pointer_cast<ui::WindowHost>(window->contentView());
    ASSERT_TRUE(host) << "the window hosts the notes view, not a placeholder";
    ui::ViewDriver driver(host);
    EXPECT_TRUE(driver.exists(ui::byText("What's new in Veln 1.3")));
    EXPECT_TRUE(driver.exists(ui::byText("Sharper ghosts.")));
    EXPECT_TRUE(driver.exists(ui::byText("Tab takes a word.")));

    driver.find(ui::byText("Start typing")).click();
    EXPECT_FALSE(delegate->whatsNewWindow());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Platform::current().defaults->get("lastSeenReleaseNotesVersion"), nlohmann::json("1.3"));
    app.setDelegate(nullptr);
    t.loop.runPending();
}

// The walk-through the shell makes offers the sharing switch only where a service address is set:
// without one the switch is off and takes no clicks, and the host stores the answer no.
TEST_F(StandardLaunchServicesTest, AFirstLaunchWalksTheRealOnboardingAndItsAnswerIsStoredByTheHost)
{
    for (const bool serviceSet : {true, false}) {
        SCOPED_TRACE(serviceSet ? "with a service address" : "without a service address");
        if (serviceSet)
            Platform::current().defaults->set("serviceBaseURL", "https://service.example");
        else
            Platform::current().defaults->remove("serviceBaseURL");
        Platform::current().defaults->remove("onboarded");
        StandardLaunchServices::Hooks withoutCoordinator;
        withoutCoordinator.makeCoordinator = [] { return std::unique_ptr<AppCoordinator>(); };
        // A telemetry upload would find nothing to send: the history is empty.
        auto delegate = AppDelegate::create(std::make_shared<StandardLaunchServices>(withoutCoordinator));
        auto& app = static_cast<sim::SimApplication&>(*Platform::current().application);
        app.setDelegate(delegate.get());
        app.finishLaunching();
        auto window = delegate->onboardingWindow();
        ASSERT_TRUE(window);
        EXPECT_FALSE(delegate->controlWindow()) << "onboarding instead of the control panel";
        auto host = std::dynamic_pointer_cast<ui::WindowHost>(window->contentView());
        ASSERT_TRUE(host) << "the window hosts the walk-through, not a placeholder";
        ui::ViewDriver driver(host);
        EXPECT_TRUE(driver.exists(ui::byText("Welcome to Veln")));
        for (int step = 0; step < 4; ++step)
            ASSERT_TRUE(driver.pressReturn());
        auto sharing = driver.find(ui::byText("Help improve Veln (optional)"));
        EXPECT_EQ(sharing.enabled(), serviceSet);
        EXPECT_EQ(driver.exists(ui::byText(ui::OnboardingView::telemetryCaptionWithoutService)), !serviceSet);
        if (serviceSet)
            sharing.toggle(true);
        ASSERT_TRUE(driver.pressReturn());

        auto& defaults = *Platform::current().defaults;
        EXPECT_EQ(SettingsStore::shared().shareTelemetry.get(), serviceSet);
        EXPECT_EQ(defaults.get("askedTelemetry"), nlohmann::json(true));
        EXPECT_EQ(defaults.get("onboarded"), nlohmann::json(true));
        EXPECT_FALSE(delegate->onboardingWindow());
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(delegate->controlWindow()) << "the control panel follows";
        app.setDelegate(nullptr);
        t.loop.runPending();
        test::resetSharedInstances();
    }
}

TEST_F(StandardLaunchServicesTest, TheNormalLaunchReachesTheRealServicesAndQuitSavesOnce)
{
    test::LoopbackServer server;
    Platform::current().http = std::make_shared<linux_platform::CurlHttpClient>();
    Platform::current().defaults->set("serviceBaseURL", server.url(""));
    server.on("GET", "/api/ping", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });

    std::vector<std::string> hooks;
    StandardLaunchServices::Hooks h;
    h.makeCoordinator = [&] {
        hooks.push_back("create");
        AppCoordinator::Options options;
        options.llamaRuntime = std::make_unique<test::ScriptedRuntime>();
        options.visionRuntime = std::make_shared<sim::ScriptedVisionLanguageRuntime>();
        return std::make_unique<AppCoordinator>(std::move(options));
    };
    h.saveNgramModelIfDirty = [&] { hooks.push_back("save"); };
    h.refreshPermissions = [&] { hooks.push_back("refresh"); };
    auto services = std::make_shared<StandardLaunchServices>(h);
    auto delegate = AppDelegate::create(services);
    ASSERT_TRUE(services->coordinator()) << "the delegate's initialiser makes the coordinator";
    EXPECT_FALSE(services->coordinator()->started());
    auto& app = static_cast<sim::SimApplication&>(*Platform::current().application);
    app.setDelegate(delegate.get());
    app.finishLaunching();

    EXPECT_EQ(hooks, (std::vector<std::string>{"create", "refresh"}));
    EXPECT_TRUE(services->coordinator()->started()) << "the normal launch starts it";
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

// The permission steps of the launch against the simulated desktop's trust and listen access.
TEST_F(StandardLaunchServicesTest, TheLaunchAsksOnlyForMissingPermissionsAndReadsTheFlagsAgain)
{
    struct Case {
        const char* name;
        bool onboarded;
        bool trusted;
        bool listenAccess;
        int trustPrompts;
        int listenRequests;
        // Reads of both flags during the launch: step 7, after the trust prompt, after the listen
        // request, and the first window's own read when it comes on screen (the control panel's
        // or the walk-through's).
        int flagReads;
    };
    const Case cases[] = {
        {"onboarded with both granted", true, true, true, 0, 0, 2},
        {"onboarded without input monitoring", true, true, false, 0, 1, 3},
        {"onboarded and untrusted", true, false, true, 1, 0, 3},
        {"onboarded with neither", true, false, false, 1, 1, 4},
        {"first run asks for nothing", false, false, false, 0, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedPlatform platform(sim::SimPlatform::make());
        auto& desktop = *sim::SimPlatform::current().desktop;
        desktop.setTrusted(c.trusted);
        desktop.events()->setListenAccess(c.listenAccess);
        if (c.onboarded)
            Platform::current().defaults->set("onboarded", true);
        test::resetSharedInstances();
        int accessibilityReads = 0;
        int inputMonitoringReads = 0;
        auto a = RuntimeStatus::shared().accessibilityGranted.subscribe([&](bool) { ++accessibilityReads; });
        auto i = RuntimeStatus::shared().inputMonitoringGranted.subscribe([&](bool) { ++inputMonitoringReads; });

        // The coordinator asks for trust on its own; this is about the launch's own requests.
        StandardLaunchServices::Hooks withoutCoordinator;
        withoutCoordinator.makeCoordinator = [] { return std::unique_ptr<AppCoordinator>(); };
        auto delegate = AppDelegate::create(std::make_shared<StandardLaunchServices>(withoutCoordinator));
        auto& app = static_cast<sim::SimApplication&>(*Platform::current().application);
        app.setDelegate(delegate.get());
        app.finishLaunching();

        EXPECT_EQ(desktop.simAccessibility()->trustPrompts(), c.trustPrompts);
        EXPECT_EQ(desktop.events()->listenAccessRequests(), c.listenRequests);
        EXPECT_EQ(accessibilityReads, c.flagReads);
        EXPECT_EQ(inputMonitoringReads, c.flagReads);
        EXPECT_EQ(RuntimeStatus::shared().accessibilityGranted(), c.trusted);
        EXPECT_EQ(RuntimeStatus::shared().inputMonitoringGranted(), c.listenAccess);
        EXPECT_EQ(static_cast<bool>(delegate->controlWindow()), c.onboarded);
        EXPECT_EQ(static_cast<bool>(delegate->onboardingWindow()), !c.onboarded);

        // Permissions granted in the system's settings meanwhile show up when onboarding closes.
        if (!c.onboarded) {
            desktop.setTrusted(true);
            desktop.events()->setListenAccess(true);
            delegate->onboardingWindow()->close();
            EXPECT_TRUE(RuntimeStatus::shared().accessibilityGranted());
            EXPECT_TRUE(RuntimeStatus::shared().inputMonitoringGranted());
            EXPECT_TRUE(delegate->controlWindow());
        }
        app.setDelegate(nullptr);
        t.loop.runPending();
        test::resetSharedInstances();
    }
}

// Telemetry uploads what the prediction history holds, and feedback carries the placement summary.
TEST_F(StandardLaunchServicesTest, TelemetryAndFeedbackReadTheCoordinatorsDiagnostics)
{
    test::LoopbackServer server;
    Platform::current().http = std::make_shared<linux_platform::CurlHttpClient>();
    Platform::current().defaults->set("serviceBaseURL", server.url(""));
    server.on("POST", "/api/telemetry", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    server.on("POST", "/api/issue", [](const httplib::Request&, httplib::Response& res) { res.status = 201; });
    StandardLaunchServices services;
    SettingsStore::shared().shareTelemetry = true;

    auto& history = PredictionHistory::shared();
    history.add(PredictionRecord::make("writing an email in Mail", "com.apple.mail", "Dear team, thanks for",
                                       "brief", "the update", "shown", "llm"));
    history.add(PredictionRecord::make("writing an email in Mail", "com.apple.mail", "See you", "brief",
                                       "tomorrow", "shown", "foundation"));
    ASSERT_TRUE(history.markOutcome("accepted-word", "tomorrow"));

    Telemetry::shared().flush();
    ASSERT_TRUE(t.loop.runUntil([] { return !Telemetry::shared().isSending(); })) << "the upload never finished";
    ASSERT_TRUE(server.waitForRequests(1));
    const auto body = nlohmann::json::parse(server.received().at(0).body);
    // The ignored record is in the sample or not by its id; the accepted one always goes up.
    const auto& events = body["events"];
    ASSERT_FALSE(events.empty());
    const auto& accepted = events.back();
    EXPECT_EQ(accepted["outcome"], "accepted-word");
    EXPECT_EQ(accepted["source"], "foundation");
    EXPECT_EQ(accepted["prefix"], "See you");
    EXPECT_EQ(accepted["suggestion"], "tomorrow");
    EXPECT_EQ(accepted["ts"], std::chrono::duration_cast<std::chrono::milliseconds>(
                                  history.records().back().time.time_since_epoch()).count());
    EXPECT_TRUE(Telemetry::shared().uploaded().contains(history.records().back().id));

    GhostDiag::shared().add({"com.apple.mail", "AXTextArea", true, false});
    std::optional<bool> sent;
    Feedback::submit("Misplaced ghost", Feedback::Kind::bug, [&](bool ok) { sent = ok; });
    ASSERT_TRUE(t.loop.runUntil([&] { return sent.has_value(); })) << "the report never answered";
    EXPECT_EQ(sent, true);
    const auto issue = server.received().back();
    ASSERT_EQ(issue.path, "/api/issue");
    EXPECT_EQ(nlohmann::json::parse(issue.body)["body"],
              "Misplaced ghost\n\n---\nGhost placement (recent, no content):\n"
              "com.apple.mail \u2014 painted 1/1 \u00b7 AXTextArea \u00b7 web:no");
}

TEST_F(StandardLaunchServicesTest, TheControlPanelWindowHostsAFreshPanelEachTime)
{
    StandardLaunchServices services;
    auto first = services.makeControlPanelView();
    EXPECT_EQ(first->viewName(), "ControlPanelView");
    EXPECT_EQ(first->fittingSize(), (Size{640, 640}));
    EXPECT_NE(first->outline().find("text=\"Apps & General\""), std::string::npos) << "the sidebar, not an empty view";
    EXPECT_NE(first->outline().find("text=Permissions"), std::string::npos) << "it opens on Home";
    auto second = services.makeControlPanelView();
    EXPECT_NE(first, second);
    t.loop.runUntil([] { return SerialExecutor::allIdle(); });
    t.loop.runPending();
}

// The panel's Beta & Feedback pane reaches the real services: the support window, the deletion of
// shared data and the issue service.
TEST_F(StandardLaunchServicesTest, TheControlPanelsFeedbackPaneReachesTheShellsServices)
{
    auto& http = static_cast<sim::ScriptedHttpClient&>(*Platform::current().http);
    Platform::current().defaults->set("serviceBaseURL", "http://127.0.0.1:9/");
    http.setFallback([](const HttpRequest& request) {
        HttpResponse response;
        response.status = request.url.ends_with("/api/issue") ? 201 : 503;
        return response;
    });
    StandardLaunchServices services;
    auto host = std::dynamic_pointer_cast<ui::WindowHost>(services.makeControlPanelView());
    ASSERT_TRUE(host);
    ui::ViewDriver w(host);
    w.find(ui::byText("Beta & Feedback")).click();
    w.settle();

    w.find(ui::byId("hstack#0/detail/beta/feedbackCard/vstack#0/kind")).select("feedback");
    std::string editorId;
    std::function<void(const ui::Node&)> walk = [&](const ui::Node& node) {
        if (node.kind == ui::NodeKind::editor)
            editorId = node.id;
        for (const auto& child : node.children)
            walk(child);
    };
    walk(w.tree());
    ASSERT_FALSE(editorId.empty());
    w.find(ui::byId(editorId)).setText("Ghost too low in Mail");
    w.settle();
    w.find(ui::byText("Send")).click();
    w.find(ui::byText("Delete my shared data")).click();
    ASSERT_TRUE(t.loop.runUntil([&] { return w.exists(ui::byText("Sent, thank you!")); })) << "the report never answered";
    ASSERT_TRUE(t.loop.runUntil([&] { return w.exists(ui::byText("Couldn't reach the server, try again later.")); }));
    ASSERT_EQ(http.requests().size(), 2u);
    EXPECT_TRUE(http.requests()[0].url.ends_with("/api/issue"));
    EXPECT_EQ(nlohmann::json::parse(http.requests()[0].body)["kind"], "feedback");
    EXPECT_EQ(http.requests()[1].method, "DELETE");

    w.find(ui::byText("Support Veln")).click();
    auto& windows = static_cast<sim::SimWindowSystem&>(*Platform::current().windows);
    ASSERT_TRUE(windows.frontWindow());
    EXPECT_EQ(windows.frontWindow()->title(), "Support Veln");
}

TEST_F(StandardLaunchServicesTest, TheDebugWindowHostsTheLiveDebugView)
{
    test::TempDir home;
    Environment::Override stores{{{"XDG_DATA_HOME", (home.path() / "data").string()},
                                  {"XDG_STATE_HOME", (home.path() / "state").string()}}};
    StandardLaunchServices services;
    auto view = services.makeDebugView();
    EXPECT_EQ(view->viewName(), "DebugView");
    EXPECT_EQ(view->fittingSize(), (Size{640, 860}));
    EXPECT_NE(view->outline().find("text=\"Veln Debug\""), std::string::npos) << "the debug view, not an empty one";
    EXPECT_NE(view->outline().find("LIVE PREDICTIONS (0)"), std::string::npos);
}

} // namespace
} // namespace veln
