// What the windows tell a user of this computer: no text names a system, permission, key or
// browser Veln is not running with, nothing promises updates this build never delivers, and
// without a service address nothing promises a service or offers a retry that could never work.
// This computer is Linux: nothing is granted by name, shortcuts are written with key names, and
// in a Wayland session the screen cannot be read.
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

enum class Session { x11, wayland };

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
        if (session == Session::wayland)
            platform->screenCapture = nullptr;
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
    for (Session session : {Session::x11, Session::wayland}) {
        SCOPED_TRACE(session == Session::x11 ? "X11" : "Wayland");
        enter(session);
        // One access missing, so the note under the rows shows too, and the screen's line on the
        // context step.
        std::dynamic_pointer_cast<sim::SimEventSystem>(platform->events)->setListenAccess(false);
        SettingsStore::shared().useScreenContext = true;
        ui::ViewDriver w(ui::OnboardingView([](bool) {}).host());
        for (int step = 0; step <= ui::OnboardingView::last; ++step) {
            w.settle();
            expectTruthful("onboarding step " + std::to_string(step), w.outline());
            if (step == ui::OnboardingView::permissions) {
                EXPECT_TRUE(w.exists(ui::byText("Keyboard")));
                EXPECT_TRUE(w.exists(ui::byText(ui::OnboardingView::permissionsNoteUngranted)));
                EXPECT_FALSE(w.exists(ui::byText("Settings"))) << "no settings page to open";
            }
            if (step == ui::OnboardingView::context) {
                EXPECT_TRUE(w.exists(ui::byText(session == Session::x11 ? "The screen can be read, nothing to grant"
                                                                       : "This Wayland session doesn't let apps read the screen")));
            }
            if (step < ui::OnboardingView::last)
                w.find(ui::byText("Next")).click();
        }
        test::resetSharedInstances();
    }
}

TEST_F(TruthfulWordingTest, ThePanesAndTheAboutPanelSpeakOfThisComputer)
{
    using Pane = ui::ControlPanelView::Pane;
    for (Session session : {Session::x11, Session::wayland}) {
        SCOPED_TRACE(session == Session::x11 ? "X11" : "Wayland");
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
