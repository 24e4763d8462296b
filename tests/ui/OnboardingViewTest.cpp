#include "KitFixture.h"

#include "platform/sim/Desktop.h"
#include "state/RuntimeStatus.h"
#include "ui/onboarding/OnboardingView.h"

#include <optional>
#include <string>
#include <vector>

namespace veln::ui {
namespace {

using OnboardingViewTest = test::KitFixture;

struct OnboardingRun {
    std::vector<bool> answers;
    std::shared_ptr<WindowHost> host = OnboardingView([this](bool share) { answers.push_back(share); }).host();
    ViewDriver driver{host};

    std::string title() { return driver.exists(byText("Welcome to Veln")) ? "Welcome to Veln" : shownTitle(); }
    std::string shownTitle()
    {
        for (const char* t : {"Two permissions", "How to use it", "Context makes it sharper", "You're set"})
            if (driver.exists(byText(t)))
                return t;
        return "";
    }
    // The index of the one dot in the accent colour; -1 unless exactly one is.
    int accentDot()
    {
        int found = -1;
        int count = 0;
        for (int i = 0; i <= OnboardingView::last; ++i) {
            auto dots = driver.findAll(byId("footer/dots/dot" + std::to_string(i)));
            if (dots.size() != 1)
                return -2;
            if (driver.find(byId(dots[0])).prop("fill") == Color::accent().describe()) {
                found = i;
                ++count;
            }
        }
        return count == 1 ? found : -1;
    }
    // Return triggers the window's default button, wherever the focus is.
    void pressReturn()
    {
        for (const auto& id : driver.findAll(byText(title() == "You're set" ? "Start typing" : "Next"))) {
            auto button = driver.find(byId(id));
            ASSERT_EQ(button.prop("defaultAction"), "true");
            button.click();
        }
    }
};

TEST_F(OnboardingViewTest, NextAndBackWalkTheFiveStepsAndTheLastHandsTheAnswerOver)
{
    OnboardingRun run;
    EXPECT_EQ(run.host->fittingSize().width, 460);
    EXPECT_EQ(run.host->fittingSize().height, 540);

    const std::vector<std::string> titles = {"Welcome to Veln", "Two permissions", "How to use it",
                                             "Context makes it sharper", "You're set"};
    for (int step = 0; step <= OnboardingView::last; ++step) {
        SCOPED_TRACE(titles[static_cast<std::size_t>(step)]);
        EXPECT_EQ(run.title(), titles[static_cast<std::size_t>(step)]);
        EXPECT_EQ(run.accentDot(), step);
        EXPECT_EQ(run.driver.exists(byText("Back")), step > 0);
        EXPECT_TRUE(run.driver.exists(byText(step == OnboardingView::last ? "Start typing" : "Next")));
        if (step < OnboardingView::last)
            run.driver.find(byText("Next")).click();
    }
    for (int step = OnboardingView::last; step > 0; --step)
        run.driver.find(byText("Back")).click();
    EXPECT_EQ(run.title(), "Welcome to Veln");
    EXPECT_TRUE(run.answers.empty()) << "only the last step's button finishes";
}

TEST_F(OnboardingViewTest, ReturnMovesOnAndOnTheLastStepFinishesWithTheSwitchesValue)
{
    OnboardingRun run;
    run.pressReturn();
    EXPECT_EQ(run.title(), "Two permissions");
    for (int i = 0; i < 3; ++i)
        run.pressReturn();
    ASSERT_EQ(run.title(), "You're set");
    run.pressReturn();
    EXPECT_EQ(run.answers, std::vector<bool>{false}) << "untouched, the answer is no";
    EXPECT_EQ(run.title(), "You're set") << "finishing leaves the step where it is";

    run.driver.find(byText("Help improve Veln (optional)")).toggle(true);
    run.driver.find(byText("Start typing")).click();
    EXPECT_EQ(run.answers, (std::vector<bool>{false, true}));
}

TEST_F(OnboardingViewTest, TheWelcomeDoesNotPromiseMoreThanTheTelemetryKeeps)
{
    OnboardingRun run;
    const std::string outline = run.driver.outline();
    EXPECT_NE(outline.find("nothing you type leaves it unless you choose to share prediction results"), std::string::npos);
}

TEST_F(OnboardingViewTest, PermissionsAreReadOnAppearingAndOnEveryTick)
{
    auto& desktop = *sim::SimPlatform::current().desktop;
    desktop.setTrusted(false);
    OnboardingRun run;
    int writes = 0;
    auto counting = RuntimeStatus::shared().accessibilityGranted.subscribe([&](bool) { ++writes; });
    EXPECT_FALSE(RuntimeStatus::shared().accessibilityGranted());
    desktop.setTrusted(true);
    run.driver.advance(OnboardingView::refreshInterval);
    EXPECT_TRUE(RuntimeStatus::shared().accessibilityGranted()) << "granted elsewhere, seen within a tick";
    run.driver.advance(OnboardingView::refreshInterval);
    EXPECT_EQ(writes, 2) << "written on every tick, changed or not";
}

} // namespace
} // namespace veln::ui
