#include "app/AppDelegate.h"

#include "base/DebugLog.h"
#include "state/SettingsStore.h"
#include "base/Environment.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/MemoryAppBundle.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimWindowSystem.h"
#include "support/TestLoop.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veln {
namespace {

// Records every call the delegate makes outside itself, in order; views are empty views with the
// sizes the real ones ask for.
class RecordingServices final : public LaunchServices {
public:
    std::vector<std::string> trace;
    bool trusted = true;
    bool listenAccess = true;
    bool whatsNew = false;
    std::function<void(bool)> onFinish;
    std::function<void()> onDismiss;
    std::map<std::string, LaunchModeBody> bodies;

    std::map<std::string, LaunchModeBody> launchModeBodies() override { return bodies; }
    void createCoordinator() override { trace.push_back("coordinator.create"); }
    void startCoordinator() override { trace.push_back("coordinator.start"); }
    void startUpdater() override { trace.push_back("updater.start"); }
    void checkForUpdates() override { trace.push_back("updater.check"); }
    void startTelemetry() override { trace.push_back("telemetry.start"); }
    void flushTelemetry() override
    {
        trace.push_back(std::string("telemetry.flush askedTelemetry=") + flag("askedTelemetry"));
    }
    void sendUsagePing() override { trace.push_back("ping"); }
    void requestNotificationAuthorization() override { trace.push_back("notifications.authorize"); }
    void refreshPermissions() override
    {
        trace.push_back(std::string("permissions.refresh onboarded=") + flag("onboarded"));
    }
    bool accessibilityTrusted() override { return trusted; }
    void requestAccessibility() override { trace.push_back("accessibility.request"); }
    bool inputMonitoringGranted() override { return listenAccess; }
    void requestInputMonitoring() override { trace.push_back("inputMonitoring.request"); }
    bool whatsNewShouldShow() override { return whatsNew; }
    void markWhatsNewSeen() override { trace.push_back("whatsNew.seen"); }
    void saveNgramModelIfDirty() override { trace.push_back("ngram.saveIfDirty"); }
    std::shared_ptr<View> makeControlPanelView() override { return view("ControlPanelView", {640, 640}); }
    std::shared_ptr<View> makeDebugView() override { return view("DebugView", {640, 860}); }
    std::shared_ptr<View> makeOnboardingView(std::function<void(bool)> finish) override
    {
        onFinish = std::move(finish);
        return view("OnboardingView", {460, 540});
    }
    std::shared_ptr<View> makeWhatsNewView(std::function<void()> dismiss) override
    {
        onDismiss = std::move(dismiss);
        return view("WhatsNewView", {420, 480});
    }

private:
    std::shared_ptr<View> view(const std::string& name, Size size)
    {
        trace.push_back("window:" + name);
        return std::make_shared<EmptyView>(name, size);
    }
    static const char* flag(const std::string& key)
    {
        auto value = Platform::current().defaults->get(key);
        return value && value->is_boolean() && value->get<bool>() ? "true" : "false";
    }
};

struct AppDelegateTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{sim::SimPlatform::make()};
    std::optional<Environment::Override> env{std::in_place, std::map<std::string, std::string>{}};
    std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
    std::shared_ptr<AppDelegate> delegate;

    AppDelegateTest() { resetTarnoDebugEnabled(); }
    ~AppDelegateTest() override
    {
        t.loop.runPending();
        delegate.reset();
        test::resetSharedInstances();
        resetTarnoDebugEnabled();
    }

    sim::SimApplication& app() { return static_cast<sim::SimApplication&>(*Platform::current().application); }
    sim::SimWindowSystem& windows() { return static_cast<sim::SimWindowSystem&>(*Platform::current().windows); }
    sim::SimStatusBar& bar() { return static_cast<sim::SimStatusBar&>(*Platform::current().statusBar); }

    void setEnv(std::map<std::string, std::string> vars)
    {
        env.reset();
        env.emplace(std::move(vars));
    }
    void launch()
    {
        delegate = AppDelegate::create(services);
        app().setDelegate(delegate.get());
        app().finishLaunching();
    }
    void onboard() { Platform::current().defaults->set("onboarded", true); }
};

TEST_F(AppDelegateTest, FirstRunLaunchRunsInOrderAndOpensOnlyOnboarding)
{
    setEnv({{"TARNO_OPEN_DEBUG", ""}});
    launch();
    const std::vector<std::string> expected = {
        "coordinator.create", "coordinator.start", "updater.start", "telemetry.start", "ping",
        "notifications.authorize", "permissions.refresh onboarded=false", "window:OnboardingView",
        "window:DebugView"};
    EXPECT_EQ(services->trace, expected);
    ASSERT_TRUE(delegate->menuBar());
    EXPECT_EQ(bar().items().size(), 1u);
    EXPECT_FALSE(delegate->controlWindow());
    EXPECT_FALSE(delegate->whatsNewWindow());
    ASSERT_TRUE(delegate->onboardingWindow());
    EXPECT_TRUE(delegate->onboardingWindow()->isVisible());
}

TEST_F(AppDelegateTest, OnboardedLaunchAsksOnlyForMissingPermissionsThenOpensThePanelAndNotes)
{
    struct Case {
        const char* name;
        bool trusted;
        bool listenAccess;
        bool whatsNew;
        std::vector<std::string> afterRefresh;
    };
    const Case cases[] = {
        {"both granted, notes seen", true, true, false, {"window:ControlPanelView"}},
        {"both granted, new notes", true, true, true, {"window:ControlPanelView", "window:WhatsNewView"}},
        {"no trust", false, true, false, {"accessibility.request", "window:ControlPanelView"}},
        {"no input monitoring", true, false, false,
         {"inputMonitoring.request", "permissions.refresh onboarded=true", "window:ControlPanelView"}},
        {"neither", false, false, true,
         {"accessibility.request", "inputMonitoring.request", "permissions.refresh onboarded=true",
          "window:ControlPanelView", "window:WhatsNewView"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedPlatform fresh(sim::SimPlatform::make());
        test::resetSharedInstances();
        services = std::make_shared<RecordingServices>();
        services->trusted = c.trusted;
        services->listenAccess = c.listenAccess;
        services->whatsNew = c.whatsNew;
        onboard();
        launch();
        std::vector<std::string> expected = {"coordinator.create", "coordinator.start", "updater.start",
                                             "telemetry.start", "ping", "notifications.authorize",
                                             "permissions.refresh onboarded=true"};
        expected.insert(expected.end(), c.afterRefresh.begin(), c.afterRefresh.end());
        EXPECT_EQ(services->trace, expected);
        EXPECT_FALSE(delegate->onboardingWindow());
        ASSERT_TRUE(delegate->controlWindow());
        if (c.whatsNew) {
            ASSERT_TRUE(delegate->whatsNewWindow());
            EXPECT_EQ(windows().frontWindow(), delegate->whatsNewWindow()) << "the notes open on top of the panel";
        }
        delegate.reset();
    }
}

TEST_F(AppDelegateTest, FinishingOnboardingWithTelemetryOnRunsItsStepsInOrder)
{
    launch();
    services->trace.clear();
    ASSERT_TRUE(services->onFinish);
    std::vector<std::string> settingsTrace;
    auto sub = SettingsStore::shared().shareTelemetry.subscribe(
        [&](const bool& v) { services->trace.push_back(std::string("shareTelemetry=") + (v ? "true" : "false")); });

    services->onFinish(true);

    const std::vector<std::string> expected = {"shareTelemetry=true", "telemetry.flush askedTelemetry=false",
                                               "permissions.refresh onboarded=true", "window:ControlPanelView"};
    EXPECT_EQ(services->trace, expected);
    EXPECT_TRUE(SettingsStore::shared().shareTelemetry.get());
    EXPECT_EQ(Platform::current().defaults->get("askedTelemetry"), nlohmann::json(true));
    EXPECT_EQ(Platform::current().defaults->get("onboarded"), nlohmann::json(true));
    EXPECT_FALSE(delegate->onboardingWindow());
    ASSERT_TRUE(delegate->controlWindow());
    EXPECT_TRUE(delegate->controlWindow()->isKey());
}

TEST_F(AppDelegateTest, FinishingOnboardingWithTelemetryOffSendsNothing)
{
    launch();
    services->trace.clear();
    services->onFinish(false);
    EXPECT_EQ(services->trace, (std::vector<std::string>{"permissions.refresh onboarded=true", "window:ControlPanelView"}));
    EXPECT_FALSE(SettingsStore::shared().shareTelemetry.get());
    EXPECT_EQ(Platform::current().defaults->get("askedTelemetry"), nlohmann::json(true));
}

TEST_F(AppDelegateTest, ClosingOnboardingWithTheCloseButtonStillFinishesItButStoresNoAnswer)
{
    launch();
    services->trace.clear();
    auto window = delegate->onboardingWindow();
    window->close();
    EXPECT_EQ(services->trace, (std::vector<std::string>{"permissions.refresh onboarded=true", "window:ControlPanelView"}));
    EXPECT_EQ(Platform::current().defaults->get("onboarded"), nlohmann::json(true));
    EXPECT_FALSE(Platform::current().defaults->get("askedTelemetry"));
    EXPECT_FALSE(Platform::current().defaults->get("shareTelemetry"));
    EXPECT_FALSE(delegate->onboardingWindow());
}

TEST_F(AppDelegateTest, WindowsHaveTheirTitlesStylesAndSizes)
{
    onboard();
    services->whatsNew = true;
    setEnv({{"TARNO_OPEN_DEBUG", "1"}});
    launch();
    struct Case {
        const char* name;
        std::shared_ptr<Window> window;
        std::string title;
        WindowStyleMask styles;
        bool transparent;
        Size size;
        bool centred;
    };
    using S = WindowStyle;
    const Case cases[] = {
        {"control panel", delegate->controlWindow(), "Veln",
         {S::titled, S::closable, S::miniaturizable, S::fullSizeContentView}, true, {640, 640}, false},
        {"debug", delegate->debugWindow(), "Veln Debug", {S::titled, S::closable, S::miniaturizable, S::resizable},
         false, {640, 860}, false},
        {"what's new", delegate->whatsNewWindow(), "", {S::titled, S::closable, S::fullSizeContentView}, true,
         {420, 480}, true},
    };
    const Rect screen = windows().screenFrame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.window);
        EXPECT_EQ(c.window->title(), c.title);
        EXPECT_EQ(c.window->styleMask(), c.styles);
        EXPECT_EQ(c.window->titlebarAppearsTransparent(), c.transparent);
        EXPECT_EQ(c.window->titleHidden(), c.transparent);
        EXPECT_EQ(c.window->movableByBackground(), c.transparent);
        EXPECT_FALSE(c.window->releasedWhenClosed());
        EXPECT_EQ(c.window->frame().size, c.size);
        const Point centre{(screen.size.width - c.size.width) / 2, (screen.size.height - c.size.height) / 2};
        EXPECT_EQ(c.window->frame().origin == centre, c.centred);
    }
}

TEST_F(AppDelegateTest, ReusableWindowsAreRaisedWhileOpenAndRebuiltAfterClose)
{
    onboard();
    launch();
    auto first = delegate->controlWindow();
    const int activations = app().activationCount();
    services->trace.clear();

    delegate->showSettings();
    EXPECT_EQ(delegate->controlWindow(), first);
    EXPECT_TRUE(services->trace.empty()) << "no new view while the window is open";
    EXPECT_EQ(app().activationCount(), activations + 1);
    EXPECT_TRUE(app().lastActivationIgnoredOtherApps());

    first->close();
    EXPECT_FALSE(delegate->controlWindow());
    EXPECT_EQ(app().exitStatus(), std::nullopt) << "closing the last window does not quit";

    app().reopen();
    ASSERT_TRUE(delegate->controlWindow());
    EXPECT_NE(delegate->controlWindow(), first);
    EXPECT_NE(delegate->controlWindow()->contentView(), first->contentView());
    EXPECT_EQ(services->trace, std::vector<std::string>{"window:ControlPanelView"});

    // Reopening with the panel still open only raises it.
    auto second = delegate->controlWindow();
    delegate->showDebug();
    app().reopen();
    EXPECT_EQ(delegate->controlWindow(), second);
    EXPECT_EQ(windows().frontWindow(), second);
}

TEST_F(AppDelegateTest, TheReleaseNotesCountAsSeenHoweverTheirWindowCloses)
{
    onboard();
    services->whatsNew = true;
    launch();
    services->trace.clear();
    ASSERT_TRUE(services->onDismiss);
    services->onDismiss();
    EXPECT_EQ(services->trace, std::vector<std::string>{"whatsNew.seen"});
    EXPECT_FALSE(delegate->whatsNewWindow());

    delegate->showWhatsNew();
    services->trace.clear();
    delegate->whatsNewWindow()->close();
    EXPECT_EQ(services->trace, std::vector<std::string>{"whatsNew.seen"});
}

TEST_F(AppDelegateTest, ADeveloperModeReplacesTheWholeNormalLaunch)
{
    setEnv({{"TARNO_PASS20", ""}, {"TARNO_OPEN_DEBUG", ""}});
    services->bodies["TARNO_PASS20"] = [this](const LaunchModeArgument&, std::function<void(int)> finish) {
        services->trace.push_back("mode:PASS20");
        finish(1);
    };
    launch();
    EXPECT_EQ(services->trace, std::vector<std::string>{"coordinator.create"});
    t.loop.runPending();
    EXPECT_EQ(services->trace, (std::vector<std::string>{"coordinator.create", "mode:PASS20"}));
    EXPECT_EQ(app().exitStatus(), 1);
    EXPECT_FALSE(delegate->menuBar());
    EXPECT_TRUE(bar().items().empty());
    EXPECT_TRUE(windows().allWindows().empty());
}

TEST_F(AppDelegateTest, AModeNotBuiltEndsWithStatus2)
{
    setEnv({{"TARNO_DEMO", ""}});
    testing::internal::CaptureStdout();
    launch();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "DEMO: developer mode TARNO_DEMO (runDemo()) is not built yet; nothing ran\n");
    EXPECT_EQ(app().exitStatus(), 2);
}

TEST_F(AppDelegateTest, QuitFromTheMenuSavesTheModelOnceAndEndsWithStatus0)
{
    onboard();
    launch();
    services->trace.clear();
    ASSERT_TRUE(delegate->menuBar()->statusItem()->choose("Quit Veln"));
    EXPECT_EQ(services->trace, std::vector<std::string>{"ngram.saveIfDirty"});
    EXPECT_EQ(app().exitStatus(), 0);
    app().terminate();
    EXPECT_EQ(services->trace.size(), 1u) << "a second request after the end does nothing";
}

TEST_F(AppDelegateTest, MenuCallbacksReachTheDelegate)
{
    onboard();
    setEnv({{"TARNO_DEBUG_TAP", ""}});
    resetTarnoDebugEnabled();
    launch();
    auto& item = *delegate->menuBar()->statusItem();
    delegate->controlWindow()->close();
    services->trace.clear();

    // Every item that shows a window activates the application once, and the switch does not:
    // that is how a choice in the desktop's tray tells whether the page must be opened to show it.
    auto activations = [&](const char* title) {
        const int before = app().activationCount();
        EXPECT_TRUE(item.choose(title)) << title;
        return app().activationCount() - before;
    };
    EXPECT_EQ(activations("Open Veln…"), 1);
    EXPECT_TRUE(delegate->controlWindow());
    EXPECT_EQ(activations("Debug…"), 1);
    EXPECT_TRUE(delegate->debugWindow());
    EXPECT_EQ(activations("Check for Updates…"), 1);
    EXPECT_EQ(activations("About Veln"), 1);
    EXPECT_EQ(app().aboutPanelCount(), 1);
    EXPECT_EQ(services->trace,
              (std::vector<std::string>{"window:ControlPanelView", "window:DebugView", "updater.check"}));

    bool toggled = true;
    delegate->menuBar()->onToggle = [&](bool v) { toggled = v; };
    EXPECT_EQ(activations("Disable Veln"), 0);
    EXPECT_FALSE(toggled);
    EXPECT_FALSE(SettingsStore::shared().enabled.get());
}

TEST_F(AppDelegateTest, TheAboutPanelShowsTheVersionOrAQuestionMarkAndMakesNoFalsePromise)
{
    delegate = AppDelegate::create(services);
    auto& bundle = static_cast<sim::MemoryAppBundle&>(*Platform::current().bundle);
    bundle.setInfo("CFBundleShortVersionString", "1.4.2");
    delegate->showAbout();
    ASSERT_TRUE(app().aboutPanel());
    EXPECT_EQ(app().aboutPanel()->credits.runs.size(), 2u) << "no service configured: no home-page link";

    Platform::current().defaults->set("serviceBaseURL", "https://service.example");
    delegate->showAbout();
    ASSERT_TRUE(app().aboutPanel());
    EXPECT_EQ(app().aboutPanel()->applicationName, "Veln");
    EXPECT_EQ(app().aboutPanel()->applicationVersion, "1.4.2");
    EXPECT_NE(app().aboutPanel()->copyright.find("2026"), std::string::npos);
    const auto& runs = app().aboutPanel()->credits.runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_TRUE(runs[0].text.starts_with("Private AI predictive text for your computer.\n"));
    EXPECT_TRUE(runs[0].text.ends_with("\n\n"));
    EXPECT_EQ(runs[0].text.find("never leave"), std::string::npos);
    EXPECT_EQ(runs[0].color, TextColor::secondaryLabel);
    EXPECT_TRUE(runs[1].bold);
    EXPECT_EQ(runs[1].color, TextColor::label);
    ASSERT_TRUE(runs[2].link);
    EXPECT_EQ(*runs[2].link, "https://service.example");
    EXPECT_EQ(runs[2].text, "service.example");
    EXPECT_FALSE(runs[2].color);

    bundle.setInfo("CFBundleShortVersionString", 3);
    delegate->showAbout();
    EXPECT_EQ(app().aboutPanel()->applicationVersion, "?");
    bundle.removeInfo("CFBundleShortVersionString");
    delegate->showAbout();
    EXPECT_EQ(app().aboutPanel()->applicationVersion, "?");
}

} // namespace
} // namespace veln
