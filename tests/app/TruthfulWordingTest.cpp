// What the windows tell a user of this computer: no text names a system Veln is not running on,
// and nothing promises updates this build never delivers.
#include "app/AppDelegate.h"
#include "app/StandardLaunchServices.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "state/RuntimeStatus.h"
#include "support/SharedInstances.h"
#include "support/TestLoop.h"
#include "support/ViewPaths.h"
#include "ui/kit/ViewDriver.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/panel/ControlPanelView.h"

#include <gtest/gtest.h>

#include <regex>

namespace veln {
namespace {

// Words that would be untrue here.
const std::regex kUntrue(R"(\bMac\b|macOS|new builds|Checks daily)");

struct TruthfulWordingTest : testing::Test {
    test::TestLoop t;
    std::shared_ptr<sim::SimPlatform> platform = [] {
        auto made = sim::SimPlatform::make();
        // This computer: no inline predictions of the system's own.
        auto info = std::make_shared<sim::SimulatedSystemInfo>();
        auto figures = info->figures();
        figures.systemInlinePrediction = false;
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

    static void expectTruthful(const std::string& where, const std::string& text)
    {
        std::smatch found;
        EXPECT_FALSE(std::regex_search(text, found, kUntrue)) << where << " says \"" << found.str() << "\":\n" << text;
    }
};

TEST_F(TruthfulWordingTest, EveryOnboardingStepSpeaksOfThisComputer)
{
    // One permission missing, so the note under the rows shows too.
    RuntimeStatus::shared().inputMonitoringGranted = false;
    ui::ViewDriver w(ui::OnboardingView([](bool) {}).host());
    for (int step = 0; step <= ui::OnboardingView::last; ++step) {
        w.settle();
        expectTruthful("onboarding step " + std::to_string(step), w.outline());
        if (step < ui::OnboardingView::last)
            w.find(ui::byText("Next")).click();
    }
}

TEST_F(TruthfulWordingTest, ThePanesAndTheAboutPanelSpeakOfThisComputer)
{
    using Pane = ui::ControlPanelView::Pane;
    ui::ViewDriver w(ui::ControlPanelView::make());
    for (Pane pane : {Pane::home, Pane::models, Pane::context, Pane::general, Pane::beta, Pane::tryIt}) {
        const std::string key(ui::ControlPanelView::key(pane));
        ui::test::at(w, "panes/vstack#0/" + key + "/hstack#0/spacer#0").click();
        w.settle();
        expectTruthful("the " + key + " pane", w.outline());
    }
    for (const auto& run : AppDelegate::aboutPanelOptions("1.0").credits.runs)
        expectTruthful("the About panel", run.text);
}

} // namespace
} // namespace veln
