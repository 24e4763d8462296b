// What the windows tell a user of this computer: no text names a system, permission, key or
// browser Veln is not running with, nothing promises updates this build never delivers, and
// without a service address nothing promises a service or offers a retry that could never work.
// This computer is Linux: nothing is granted by name, shortcuts are written with key names, and
// in a Wayland session the screen cannot be read. On a session's desktop (X11, Wayland) the page's
// Notes is not where Veln reads, the status item is in the session's tray where one runs, and in a
// Wayland session the keys reach Veln only where "Veln" is the input source.
#include "app/AppDelegate.h"
#include "app/DonateWindow.h"
#include "app/MenuBarController.h"
#include "app/StandardLaunchServices.h"
#include "base/Environment.h"
#include "platform/Platform.h"
#include "platform/WebView.h"
#include "platform/Window.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/SimNotificationCenter.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimWindowSystem.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "platform/web/DesktopPage.h"
#include "platform/web/StandInEditor.h"
#include "prediction/ModelDownloader.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"
#include "state/SystemAccess.h"
#include "support/SharedInstances.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"
#include "support/ViewPaths.h"
#include "ui/debug/DebugView.h"
#include "ui/kit/ViewDriver.h"
#include "ui/kit/WindowHost.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/panel/ControlPanelView.h"

#include <gtest/gtest.h>

#include <regex>

namespace veln {
namespace {

// Words that would be untrue here: another system, its permissions and settings, its keys, its
// browsers.
const std::regex kUntrue(R"(\bMac\b|macOS|new builds|Checks daily|Input Monitoring|Screen Recording|System Settings|)"
                         "\u2318|\u2325|" R"(\bArc\b|\bDia\b)");
// Without a service address: a service promised, or a retry offered that could never work.
const std::regex kNoService(R"(Paid right here|our tracker|[Tt]ry again|Couldn't reach the server)");
// On a session's desktop: the page's Notes or menu bar as the place to type or look, a browser's
// suggestion in a box of its own. In a Wayland session also the ghost's grey, which the
// compositor draws in the text's own colour.
const std::regex kNotOnASession(R"(Open Notes|menu-bar icon\.|small box next to the field)");
const std::regex kNotOnWayland(R"(Open Notes|menu-bar icon\.|small box next to the field|\bgrey\b)");

// The simulated desktop of a Linux machine without a session (the page alone), its X11 session, or
// its Wayland session.
enum class Session { simulated, x11, wayland };
const char* name(Session session)
{
    return session == Session::simulated ? "simulated" : session == Session::x11 ? "X11" : "Wayland";
}

struct TruthfulWordingTest : testing::Test {
    test::TestLoop t;
    veln::test::TempDir home;
    Environment::Override env{{{"XDG_DATA_HOME", (home.path() / "data").string()},
                               {"XDG_STATE_HOME", (home.path() / "state").string()},
                               {"XDG_CONFIG_HOME", (home.path() / "config").string()}}};
    std::shared_ptr<sim::SimPlatform> platform = [] {
        auto made = sim::SimPlatform::make();
        // This computer: no inline predictions of the system's own, nothing granted by name, keys
        // written with their names.
        auto info = std::make_shared<sim::SimulatedSystemInfo>();
        auto figures = info->figures();
        figures.systemInlinePrediction = false;
        figures.accessGrantedByName = false;
        figures.keyNotation = SystemInfo::KeyNotation::names;
        info->setFigures(figures);
        made->systemInfo = info;
        return made;
    }();
    ScopedPlatform p{platform};

    ~TruthfulWordingTest() override
    {
        t.loop.runPending();
        test::resetSharedInstances();
    }

    // A Wayland session's desktop gives no way to read the screen.
    void enter(Session session)
    {
        auto info = std::dynamic_pointer_cast<sim::SimulatedSystemInfo>(platform->systemInfo);
        auto figures = info->figures();
        figures.desktop = session == Session::simulated ? DesktopChoice::Desktop::simulated
            : session == Session::x11                   ? DesktopChoice::Desktop::real
                                                        : DesktopChoice::Desktop::wayland;
        info->setFigures(figures);
        if (session == Session::wayland)
            platform->screenCapture = nullptr;
    }

    // The keys' access: on Wayland, whether "Veln" is the input source.
    void keys(bool on) { std::dynamic_pointer_cast<sim::SimEventSystem>(platform->events)->setListenAccess(on); }
    void inTray(bool shown) { std::dynamic_pointer_cast<sim::SimStatusBar>(platform->statusBar)->setShownInSessionTray(shown); }

    // The walk-through as the shell makes it: here no service address is set.
    static std::shared_ptr<ui::WindowHost> onboarding()
    {
        return std::dynamic_pointer_cast<ui::WindowHost>(StandardLaunchServices().makeOnboardingView([](bool) {}));
    }

    static void expectTruthful(const std::string& where, const std::string& text,
                               const std::regex& untrue = kUntrue)
    {
        std::smatch found;
        EXPECT_FALSE(std::regex_search(text, found, untrue)) << where << " says \"" << found.str() << "\":\n" << text;
    }
};

TEST_F(TruthfulWordingTest, EveryOnboardingStepSpeaksOfThisComputer)
{
    using ui::OnboardingView;
    for (Session session : {Session::simulated, Session::x11, Session::wayland}) {
        SCOPED_TRACE(name(session));
        enter(session);
        // One access missing, so the note under the rows shows too, and the screen's line on the
        // context step.
        keys(false);
        SettingsStore::shared().useScreenContext = true;
        ui::ViewDriver w(onboarding());
        for (int step = 0; step <= OnboardingView::last; ++step) {
            w.settle();
            const std::string outline = w.outline();
            expectTruthful("onboarding step " + std::to_string(step), outline);
            if (session != Session::simulated)
                expectTruthful("onboarding step " + std::to_string(step), outline,
                               session == Session::wayland ? kNotOnWayland : kNotOnASession);
            if (step == OnboardingView::permissions) {
                EXPECT_TRUE(w.exists(ui::byText("Keyboard")));
                EXPECT_FALSE(w.exists(ui::byText("Settings"))) << "no settings page to open";
                if (session == Session::wayland) {
                    // Only the user's choice of the input source turns the keys on: the row says so
                    // and has nothing to press.
                    EXPECT_TRUE(w.exists(ui::byText(OnboardingView::permissionsNoteInputSource)));
                    EXPECT_EQ(ui::test::at(w, "inputMonitoring/vstack#0/detail").text(),
                              OnboardingView::keyboardDetailInputSource);
                    EXPECT_FALSE(ui::test::has(w, "inputMonitoring/actions"));
                } else {
                    EXPECT_TRUE(w.exists(ui::byText(OnboardingView::permissionsNoteUngranted)));
                    EXPECT_EQ(ui::test::at(w, "inputMonitoring/actions/grant").text(), "Try again");
                }
            }
            if (step == OnboardingView::howItWorks) {
                EXPECT_TRUE(w.exists(ui::byText(session == Session::wayland ? OnboardingView::howItWorksSubtitleInputSource
                                                                             : OnboardingView::howItWorksSubtitle)));
                EXPECT_TRUE(w.exists(ui::byText(session == Session::simulated ? OnboardingView::howItWorksNote
                                                                               : OnboardingView::howItWorksNoteSession)));
            }
            if (step == OnboardingView::context) {
                EXPECT_TRUE(w.exists(ui::byText(session == Session::wayland ? "This Wayland session doesn't let apps read the screen"
                                                                             : "The screen can be read, nothing to grant")));
            }
            if (step == OnboardingView::finish) {
                // Without a service the opt-in says nothing would leave and cannot be turned on.
                EXPECT_TRUE(w.exists(ui::byText(OnboardingView::telemetryCaptionWithoutService)));
                EXPECT_FALSE(w.find(ui::byText(OnboardingView::telemetryTitle)).enabled());
            }
            if (step < OnboardingView::last)
                w.find(ui::byText("Next")).click();
        }
        test::resetSharedInstances();
    }
}

// The last step names where to type and where the settings are: the simulated desktop's Notes and
// menu bar, or on a session's desktop any application but the page (on Wayland once "Veln" is the
// input source) and the session's tray, or the page's menu bar where the session has none.
TEST_F(TruthfulWordingTest, TheLastStepSaysWhereToTypeAndWhereTheSettingsAre)
{
    using ui::OnboardingView;
    const std::string anywhere = OnboardingView::finishTypeAnywhere;
    const std::string choose = OnboardingView::finishChooseInputSource;
    const std::string tray = OnboardingView::finishSettingsInTray;
    const std::string page = OnboardingView::finishSettingsInPage;
    struct Case {
        Session session;
        bool keys;
        bool tray;
        std::string subtitle;
    };
    const Case cases[] = {
        {Session::simulated, true, false, OnboardingView::finishSubtitle},
        {Session::x11, true, false, anywhere + " " + page},
        {Session::x11, true, true, anywhere + " " + tray},
        {Session::wayland, false, true, choose + " " + tray},
        {Session::wayland, true, false, anywhere + " " + page},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << name(c.session) << " keys=" << c.keys << " tray=" << c.tray);
        enter(c.session);
        keys(c.keys);
        inTray(c.tray);
        ui::ViewDriver w(onboarding());
        for (int step = 0; step < OnboardingView::last; ++step)
            w.find(ui::byText("Next")).click();
        EXPECT_TRUE(w.exists(ui::byText(c.subtitle))) << w.outline();
        test::resetSharedInstances();
    }

    // Switched to "Veln" and a tray host started while the step shows: the next tick says so.
    enter(Session::wayland);
    keys(false);
    inTray(false);
    ui::ViewDriver w(onboarding());
    for (int step = 0; step < OnboardingView::last; ++step)
        w.find(ui::byText("Next")).click();
    EXPECT_TRUE(w.exists(ui::byText(choose + " " + page)));
    keys(true);
    inTray(true);
    w.advance(OnboardingView::refreshInterval);
    EXPECT_TRUE(w.exists(ui::byText(anywhere + " " + tray))) << w.outline();
}

// In a Wayland session the keyboard's row is the choice of the input source, in the walk-through
// and in the Home pane: off, it says to choose "Veln" and has no button; on, it is on.
TEST_F(TruthfulWordingTest, OnWaylandTheKeyboardRowIsTheChoiceOfTheInputSource)
{
    enter(Session::wayland);
    keys(false);
    ui::ViewDriver panel(std::dynamic_pointer_cast<ui::WindowHost>(StandardLaunchServices().makeControlPanelView()));
    ui::ViewDriver walk(onboarding());
    walk.find(ui::byText("Next")).click();
    panel.settle();
    EXPECT_EQ(ui::test::at(panel, "permissions/vstack#0/inputMonitoring/vstack#0/detail").text(),
              std::string(SystemAccess::chooseInputSource));
    EXPECT_FALSE(ui::test::has(panel, "permissions/vstack#0/inputMonitoring/grant"));
    EXPECT_FALSE(ui::test::has(walk, "inputMonitoring/actions"));

    // Chosen in the desktop's own switcher: both windows show it within a tick.
    keys(true);
    panel.advance(ui::ControlPanelView::refreshInterval);
    walk.advance(ui::OnboardingView::refreshInterval);
    EXPECT_EQ(ui::test::at(panel, "permissions/vstack#0/inputMonitoring/state").prop("symbol"), "checkmark.circle.fill");
    EXPECT_EQ(ui::test::at(panel, "permissions/vstack#0/inputMonitoring/vstack#0/detail").text(), "Detect Tab / \u2192 / Esc");
    EXPECT_TRUE(ui::test::has(walk, "inputMonitoring/on"));
    EXPECT_EQ(ui::test::at(walk, "inputMonitoring/vstack#0/detail").text(), ui::OnboardingView::keyboardDetail);
}

TEST_F(TruthfulWordingTest, ThePanesAndTheAboutPanelSpeakOfThisComputer)
{
    using Pane = ui::ControlPanelView::Pane;
    for (Session session : {Session::simulated, Session::x11, Session::wayland}) {
        SCOPED_TRACE(name(session));
        enter(session);
        SettingsStore::shared().useScreenContext = true;
        RuntimeStatus::shared().modelState = RuntimeStatus::ModelState::error(
            ModelDownloadError{ModelDownloadError::Kind::network, 0, "Could not connect to the server.",
                               HttpError::connectionFailed}
                .description());
        // As the shell makes it: here no service address is set.
        ui::ViewDriver w(std::dynamic_pointer_cast<ui::WindowHost>(StandardLaunchServices().makeControlPanelView()));
        for (Pane pane : ui::ControlPanelView::allPanes) {
            const std::string key(ui::ControlPanelView::key(pane));
            ui::test::at(w, "panes/vstack#0/" + key + "/hstack#0/spacer#0").click();
            w.settle();
            expectTruthful("the " + key + " pane", w.outline());
            if (pane == Pane::beta) {
                expectTruthful("the Beta pane without a service", w.outline(), kNoService);
                for (const char* button : {"supportRow/support", "deleteRow/delete", "sendRow/send"})
                    EXPECT_FALSE(ui::test::at(w, button).enabled()) << button;
            }
            if (pane == Pane::models) {
                // The model download's error names the download and the way out.
                EXPECT_TRUE(w.exists(ui::byText("Error: Model download failed. Could not connect to the server. Try "
                                                "again when you're online, or point Veln at a GGUF file with TARNO_GGUF.")));
            }
        }
        test::resetSharedInstances();
    }
    for (const auto& run : AppDelegate::aboutPanelOptions("1.0").credits.runs)
        expectTruthful("the About panel", run.text);
}

TEST_F(TruthfulWordingTest, TheDebugWindowAndTheSupportWindowSpeakOfThisComputer)
{
    ui::ViewDriver debug(ui::DebugView::make());
    debug.settle();
    expectTruthful("the debug window", debug.outline());
    EXPECT_EQ(ui::test::at(debug, "status/inputMonitoring/key").text(), "Keyboard");

    DonateWindow::shared().show();
    const std::string support = DonateWindow::shared().window()->contentView()->outline();
    expectTruthful("the support window", support);
    expectTruthful("the support window without a service", support, kNoService);
}

// The page's status menu writes its shortcuts with Control, as the tray's menu does.
TEST_F(TruthfulWordingTest, TheStatusMenuWritesItsShortcutsWithControl)
{
    auto menuBar = MenuBarController::create();
    auto editor = std::make_shared<web::StandInEditor>(platform->desktop);
    web::DesktopPage page({platform->desktop, std::dynamic_pointer_cast<sim::SimWindowSystem>(platform->windows),
                           std::dynamic_pointer_cast<sim::SimStatusBar>(platform->statusBar), platform->application,
                           platform->events, std::dynamic_pointer_cast<sim::SimNotificationCenter>(platform->notifications)},
                          editor, [](const std::string&) {}, [](std::uint64_t, const std::string&) {});
    std::vector<std::string> shortcuts;
    const auto desk = page.desk();
    for (const auto& item : desk["status"])
        for (const auto& entry : item["menu"])
            if (entry.contains("k") && !entry["k"].get<std::string>().empty())
                shortcuts.push_back(entry["k"].get<std::string>());
    EXPECT_EQ(shortcuts, (std::vector<std::string>{"Ctrl+,", "Ctrl+Q"}));
}

} // namespace
} // namespace veln
