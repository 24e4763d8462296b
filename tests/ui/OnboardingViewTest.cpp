#include "KitFixture.h"

#include "platform/sim/Desktop.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/SimScreenCapture.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"
#include "ui/onboarding/OnboardingView.h"

#include <optional>
#include <string>
#include <vector>

namespace veln::ui {
namespace {

using OnboardingViewTest = test::KitFixture;

// Where the current step's rows sit.
const std::string stepArea = "step/";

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
    void pressReturn() { ASSERT_TRUE(driver.pressReturn()) << "Return reaches no button"; }
    void goTo(int step)
    {
        for (int i = 0; i < step; ++i)
            driver.find(byText("Next")).click();
    }
    std::string rowState(const std::string& row)
    {
        const std::string base = stepArea + row;
        if (driver.exists(byId(base + "/on")))
            return driver.exists(byId(base + "/actions")) ? "both" : "on";
        return driver.exists(byId(base + "/actions/grant")) && driver.exists(byId(base + "/actions/settings")) ? "grant"
                                                                                                                : "none";
    }
};

sim::Desktop& desktop()
{
    return *sim::SimPlatform::current().desktop;
}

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

TEST_F(OnboardingViewTest, PermissionRowsShowEachFlagAndTheNoteStaysUntilBothAreOn)
{
    struct Case {
        const char* name;
        bool accessibility;
        bool inputMonitoring;
    };
    const std::vector<Case> cases = {
        {"neither", false, false}, {"only accessibility", true, false}, {"only input monitoring", false, true}, {"both", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        desktop().setTrusted(c.accessibility);
        desktop().events()->setListenAccess(c.inputMonitoring);
        OnboardingRun run;
        run.goTo(OnboardingView::permissions);
        EXPECT_EQ(run.rowState("accessibility"), c.accessibility ? "on" : "grant");
        EXPECT_EQ(run.rowState("inputMonitoring"), c.inputMonitoring ? "on" : "grant");
        for (const char* row : {"accessibility", "inputMonitoring"}) {
            const bool granted = std::string(row) == "accessibility" ? c.accessibility : c.inputMonitoring;
            auto state = run.driver.find(byId(stepArea + row + "/state"));
            EXPECT_EQ(state.prop("symbol"), granted ? "checkmark.circle.fill" : "circle");
            EXPECT_EQ(state.prop("color"), granted ? "green" : "secondary");
            if (granted) {
                EXPECT_EQ(run.driver.find(byId(stepArea + row + "/on")).prop("color"), "green");
            }
        }
        EXPECT_EQ(run.driver.exists(byId(stepArea + "note")), !(c.accessibility && c.inputMonitoring));
    }
}

TEST_F(OnboardingViewTest, APermissionGrantedElsewhereShowsWithinATickAndGrantReadsBothFlagsAtOnce)
{
    desktop().setTrusted(false);
    desktop().events()->setListenAccess(false);
    OnboardingRun run;
    run.goTo(OnboardingView::permissions);

    desktop().setTrusted(true);
    run.driver.advance(Millis{999});
    EXPECT_EQ(run.rowState("accessibility"), "grant") << "not before the tick";
    run.driver.advance(Millis{1});
    EXPECT_EQ(run.rowState("accessibility"), "on") << "granted in System Settings, shown by the poll";
    EXPECT_TRUE(run.driver.exists(byId(stepArea + "note"))) << "one is still missing";

    // The system grants listen access while its request runs; the row does not wait for the poll.
    desktop().events()->setListenAccess(true);
    const int asked = desktop().events()->listenAccessRequests();
    run.driver.find(byId(stepArea + "inputMonitoring/actions/grant")).click();
    EXPECT_EQ(desktop().events()->listenAccessRequests(), asked + 1);
    EXPECT_EQ(run.rowState("inputMonitoring"), "on");
    EXPECT_TRUE(RuntimeStatus::shared().inputMonitoringGranted());
    EXPECT_FALSE(run.driver.exists(byId(stepArea + "note"))) << "both on, the note is gone";
}

TEST_F(OnboardingViewTest, GrantAsksForAccessibilityWithThePromptAndSettingsOpensTheRowsPane)
{
    desktop().setTrusted(false);
    desktop().events()->setListenAccess(false);
    OnboardingRun run;
    run.goTo(OnboardingView::permissions);
    const int prompts = desktop().simAccessibility()->trustPrompts();
    run.driver.find(byId(stepArea + "accessibility/actions/grant")).click();
    EXPECT_EQ(desktop().simAccessibility()->trustPrompts(), prompts + 1);
    EXPECT_EQ(run.rowState("accessibility"), "grant") << "still refused: the row stays as it was";

    run.driver.find(byId(stepArea + "accessibility/actions/settings")).click();
    run.driver.find(byId(stepArea + "inputMonitoring/actions/settings")).click();
    EXPECT_EQ(desktop().openedURLs(),
              (std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
                                        "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"}));
}

TEST_F(OnboardingViewTest, ALinkThatIsNotAURLOpensNothing)
{
    for (const char* link : {"", "Privacy_Accessibility", ":no-scheme", "1x:path", "x-apple.systempreferences:",
                             "x-apple systempreferences:a", "x-apple.systempreferences:com.apple preference",
                             "x-apple.systempreferences:a\nb"}) {
        SCOPED_TRACE(link);
        OnboardingView::openSettingsLink(link);
    }
    EXPECT_TRUE(desktop().openedURLs().empty());
    OnboardingView::openSettingsLink(OnboardingView::screenRecordingSettingsURL);
    EXPECT_EQ(desktop().openedURLs().size(), 1u);
}

TEST_F(OnboardingViewTest, TheKeyStepTeachesTabTheRightArrowAndEscOnCaps)
{
    OnboardingRun run;
    run.goTo(OnboardingView::howItWorks);
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Tab", "Take the next word"}, {"\u2192", "Take the whole phrase"}, {"Esc", "Hide it. Press again to bring it back."}};
    std::vector<std::pair<std::string, std::string>> shown;
    for (const char* row : {"tab", "right", "esc"}) {
        const std::string base = stepArea + row;
        auto cap = run.driver.findAll(byId(base + "/cap"));
        ASSERT_EQ(cap.size(), 1u) << row;
        shown.emplace_back(run.driver.find(byId(cap[0] + "/text#0")).text(),
                           run.driver.find(byId(base + "/description")).text());
    }
    EXPECT_EQ(shown, rows);
    EXPECT_TRUE(run.driver.exists(byText("It stays out of password, banking and code fields on purpose. In browsers the "
                                         "suggestion shows in a small box next to the field instead of inline.")));
}

TEST_F(OnboardingViewTest, TheContextSwitchWritesTheSettingAsksForScreenRecordingWhenOnAndShowsItsState)
{
    auto capture = desktop().screenCapture();
    capture->setAccessGranted(false);
    OnboardingRun run;
    run.goTo(OnboardingView::context);
    auto card = run.driver.find(byId(stepArea + "screenContext"));
    EXPECT_EQ(card.prop("isOn"), "false");
    EXPECT_FALSE(run.driver.exists(byId(stepArea + "screenRecording")));

    card.toggle(true);
    EXPECT_TRUE(SettingsStore::shared().useScreenContext.get());
    EXPECT_EQ(capture->accessRequests(), 1);
    EXPECT_TRUE(run.driver.exists(byText("Screen Recording needed — enable it in System Settings")));
    EXPECT_EQ(run.driver.find(byId(stepArea + "screenRecording/state")).prop("symbol"), "exclamationmark.triangle.fill");
    run.driver.find(byText("Open Settings")).click();
    EXPECT_EQ(desktop().openedURLs(),
              std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"});

    capture->setAccessGranted(true);
    run.driver.advance(OnboardingView::refreshInterval);
    EXPECT_TRUE(run.driver.exists(byText("Screen Recording granted"))) << "read again with the poll's redraw";
    EXPECT_FALSE(run.driver.exists(byText("Open Settings")));

    card.toggle(false);
    EXPECT_FALSE(SettingsStore::shared().useScreenContext.get());
    EXPECT_EQ(capture->accessRequests(), 1) << "switching off asks for nothing";
    EXPECT_FALSE(run.driver.exists(byId(stepArea + "screenRecording")));
    card.toggle(true);
    EXPECT_EQ(capture->accessRequests(), 2) << "asked each time it is switched on";
}

TEST_F(OnboardingViewTest, AScreenContextAlreadyOnShowsTheSwitchOnAndItsLineAtOnce)
{
    SettingsStore::shared().useScreenContext = true;
    OnboardingRun run;
    run.goTo(OnboardingView::context);
    EXPECT_EQ(run.driver.find(byId(stepArea + "screenContext")).prop("isOn"), "true");
    EXPECT_TRUE(run.driver.exists(byText("Screen Recording granted")));
    EXPECT_EQ(desktop().screenCapture()->accessRequests(), 0) << "showing the step asks for nothing";
    run.driver.find(byText("Also read what's on screen (optional)")).toggle(false);
    EXPECT_FALSE(run.driver.exists(byId(stepArea + "screenRecording")));
}

TEST_F(OnboardingViewTest, TheWalkThroughWritesNoAnswerOfItsOwn)
{
    desktop().setTrusted(true);
    OnboardingRun run;
    run.goTo(OnboardingView::last);
    run.driver.find(byText("Help improve Veln (optional)")).toggle(true);
    run.driver.find(byText("Start typing")).click();
    EXPECT_EQ(run.answers, std::vector<bool>{true});
    EXPECT_FALSE(SettingsStore::shared().shareTelemetry.get()) << "the host stores the answer";
    auto& defaults = *Platform::current().defaults;
    EXPECT_FALSE(defaults.get("onboarded"));
    EXPECT_FALSE(defaults.get("askedTelemetry"));
}

} // namespace
} // namespace veln::ui
