#include "PanelFixture.h"

#include "platform/sim/MemoryAppBundle.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "support/ScopedTimeZone.h"
#include "ui/panel/HomePane.h"

#include <algorithm>
#include <atomic>
#include <future>

namespace veln::ui {
namespace {

using test::PanelFixture;

struct HomePaneTest : PanelFixture {
    veln::test::ScopedTimeZone tz{veln::test::kBerlinTimeZone};
    HomePaneTest() { t.clock->setWall(veln::test::localTime(2026, 3, 4, 12)); }

    std::vector<std::string> opened() const { return platform->desktop->openedURLs(); }
    std::vector<std::vector<std::string>> toolRuns()
    {
        std::vector<std::vector<std::string>> runs;
        for (const ProcessRequest& request : processes().requests()) {
            EXPECT_EQ(request.executable, "/usr/bin/defaults");
            runs.push_back(request.arguments);
        }
        return runs;
    }
};

const std::vector<std::string> kWrite{"write", "-g", "NSAutomaticInlinePredictionEnabled", "-bool", "false"};
const std::vector<std::string> kReadType{"read-type", "-g", "NSAutomaticInlinePredictionEnabled"};
const std::vector<std::string> kRead{"read", "-g", "NSAutomaticInlinePredictionEnabled"};

TEST_F(HomePaneTest, TheBannerShowsPlainCountsWithTheirCaption)
{
    struct Case {
        std::int64_t words;
        const char* shown;
        const char* caption;
    };
    const Case cases[] = {
        {0, "0", "words saved today"},
        {1, "1", "word saved today"},
        {2, "2", "words saved today"},
        {12345, "12345", "words saved today"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // The counts persist in the defaults, so each case adds what it lacks (the cases ascend).
        settings().addWordsSaved(c.words - settings().wordsToday.get());
        auto w = open();
        EXPECT_EQ(at(*w, "banner/hstack#0/vstack#0/today").text(), c.shown);
        EXPECT_EQ(at(*w, "banner/hstack#0/vstack#0/caption").text(), c.caption);
        for (const char* column : {"week", "month", "allTime"})
            EXPECT_EQ(at(*w, std::string("banner/hstack#1/") + column + "/value").text(), c.shown) << column;
    }
    EXPECT_EQ(HomePane::todayCaption(-1), "words saved today");
}

TEST_F(HomePaneTest, TheColumnsCarryTheirOwnFiguresAndLabels)
{
    // Two days ago this month, and in an earlier month: the four figures differ.
    t.clock->setWall(veln::test::localTime(2026, 2, 20, 12));
    settings().addWordsSaved(100);
    t.clock->setWall(veln::test::localTime(2026, 3, 2, 12));
    settings().addWordsSaved(20);
    t.clock->setWall(veln::test::localTime(2026, 3, 4, 12));
    settings().addWordsSaved(3);
    auto w = open();
    struct Case {
        const char* column;
        const char* label;
        std::int64_t value;
    };
    const Case cases[] = {
        {"week", "This week", settings().wordsThisWeek.get()},
        {"month", "This month", 23},
        {"allTime", "All time", 123},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_EQ(at(*w, std::string("banner/hstack#1/") + c.column + "/label").text(), c.label);
        EXPECT_EQ(at(*w, std::string("banner/hstack#1/") + c.column + "/value").text(), std::to_string(c.value));
        EXPECT_EQ(at(*w, std::string("banner/hstack#1/") + c.column + "/value").prop("fontSize"), "17");
    }
    EXPECT_EQ(at(*w, "banner/hstack#0/vstack#0/today").text(), "3");
}

TEST_F(HomePaneTest, ANewCountAnimatesAndTheCaptionFollows)
{
    auto w = open();
    const auto today = at(*w, "banner/hstack#0/vstack#0/today");
    EXPECT_EQ(today.prop("contentTransition"), "numericText");
    EXPECT_EQ(today.prop("animation"), "spring(response: 0.5, dampingFraction: 0.85, blendDuration: 0)");
    EXPECT_EQ(today.prop("fontSize"), "30");
    EXPECT_EQ(today.prop("design"), "rounded");

    settings().addWordsSaved(1);
    settle(*w);
    EXPECT_EQ(today.text(), "1");
    EXPECT_EQ(today.prop("animationValue"), "1") << "the animation is keyed on the value";
    EXPECT_EQ(at(*w, "banner/hstack#0/vstack#0/caption").text(), "word saved today");
    settings().addWordsSaved(1);
    settle(*w);
    EXPECT_EQ(at(*w, "banner/hstack#0/vstack#0/caption").text(), "words saved today");
}

TEST_F(HomePaneTest, TheBannerRecomputesEachTimeItComesOnScreen)
{
    t.clock->setWall(veln::test::localTime(2026, 3, 4, 23, 50));
    settings().addWordsSaved(5);
    auto w = open();
    EXPECT_EQ(at(*w, "banner/hstack#0/vstack#0/today").text(), "5");

    // Past midnight, the pane shown again: leaving and coming back recomputes.
    t.clock->setWall(veln::test::localTime(2026, 3, 5, 0, 10));
    at(*w, "panes/vstack#0/models").click();
    settle(*w);
    at(*w, "panes/vstack#0/home").click();
    settle(*w);
    EXPECT_EQ(at(*w, "banner/hstack#0/vstack#0/today").text(), "0");
    EXPECT_EQ(at(*w, "banner/hstack#1/allTime/value").text(), "5");

    // And a window opened the next day.
    w.reset();
    t.clock->setWall(veln::test::localTime(2026, 3, 6, 9));
    settings().addWordsSaved(0);
    auto next = open();
    EXPECT_EQ(at(*next, "banner/hstack#0/vstack#0/today").text(), "0");
}

TEST_F(HomePaneTest, PermissionRowsShowTheirStateAndOfferActionsOnlyWhileMissing)
{
    struct Case {
        bool accessibility;
        bool inputMonitoring;
    };
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ax=" << c.accessibility << " im=" << c.inputMonitoring);
        desktop().setTrusted(c.accessibility);
        desktop().events()->setListenAccess(c.inputMonitoring);
        auto w = open();
        for (auto [row, granted] : {std::pair{"accessibility", c.accessibility}, std::pair{"inputMonitoring", c.inputMonitoring}}) {
            SCOPED_TRACE(row);
            const std::string base = std::string("permissions/vstack#0/") + row;
            EXPECT_EQ(at(*w, base + "/state").prop("symbol"), granted ? "checkmark.circle.fill" : "exclamationmark.triangle.fill");
            EXPECT_EQ(at(*w, base + "/state").prop("color"), granted ? "green" : "orange");
            EXPECT_EQ(has(*w, base + "/grant"), !granted);
            EXPECT_EQ(has(*w, base + "/openSettings"), !granted);
            if (!granted) {
                EXPECT_EQ(at(*w, base + "/grant").text(), "Grant");
                EXPECT_EQ(at(*w, base + "/grant").prop("style"), "borderedProminent");
                EXPECT_EQ(at(*w, base + "/openSettings").text(), "Open Settings");
            }
        }
        EXPECT_EQ(at(*w, "accessibility/vstack#0/title").text(), "Accessibility");
        EXPECT_EQ(at(*w, "accessibility/vstack#0/detail").text(), "Read text & caret, insert suggestions");
        EXPECT_EQ(at(*w, "inputMonitoring/vstack#0/title").text(), "Input Monitoring");
        EXPECT_EQ(at(*w, "inputMonitoring/vstack#0/detail").text(), "Detect Tab / → / Esc");
    }
}

TEST_F(HomePaneTest, GrantAsksThenReReadsAndOpenSettingsOpensTheRowsLink)
{
    desktop().setTrusted(false);
    desktop().events()->setListenAccess(false);
    auto w = open();

    at(*w, "accessibility/openSettings").click();
    at(*w, "inputMonitoring/openSettings").click();
    EXPECT_EQ(opened(), (std::vector<std::string>{
                            "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility",
                            "x-apple.systempreferences:com.apple.preference.security?Privacy_ListenEvent"}));

    at(*w, "accessibility/grant").click();
    EXPECT_EQ(desktop().simAccessibility()->trustPrompts(), 1);

    // The user trusted the app meanwhile: the Input Monitoring grant re-reads both flags.
    desktop().setTrusted(true);
    const int before = desktop().events()->listenAccessRequests();
    at(*w, "inputMonitoring/grant").click();
    EXPECT_EQ(desktop().events()->listenAccessRequests(), before + 1);
    settle(*w);
    EXPECT_FALSE(has(*w, "accessibility/grant"));
    EXPECT_TRUE(has(*w, "inputMonitoring/grant")) << "the system's answer is not taken as a grant";
    EXPECT_FALSE(status().inputMonitoringGranted.get());
}

TEST_F(HomePaneTest, ThePredictiveTextCardFollowsWhatTheDefaultsToolAnswers)
{
    struct Case {
        const char* name;
        std::function<void(HomePaneTest&)> script;
        bool on;
    };
    const Case cases[] = {
        {"the tool is missing", [](HomePaneTest&) {}, true},
        {"no value anywhere", [](HomePaneTest& f) { f.processes().answer(SystemTextSuggestions::tool, "", 1); }, true},
        {"stored false", [](HomePaneTest& f) { f.defaultsHolds("boolean", "0"); }, false},
        {"stored true", [](HomePaneTest& f) { f.defaultsHolds("boolean", "1"); }, true},
        {"a string that reads like false", [](HomePaneTest& f) { f.defaultsHolds("string", "0"); }, true},
        {"the tool times out",
         [](HomePaneTest& f) {
             f.processes().on(SystemTextSuggestions::tool, [](const ProcessRequest&) {
                 ProcessResult r;
                 r.error = ProcessError::timedOut;
                 r.standardOutput = "Type is boolean\n";
                 return r;
             });
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        veln::test::resetSharedInstances();
        platform->processes = std::make_shared<sim::ScriptedProcessRunner>();
        c.script(*this);
        auto w = open();
        EXPECT_EQ(at(*w, "systemText/vstack#0/status/icon").prop("symbol"),
                  c.on ? "exclamationmark.triangle.fill" : "checkmark.circle.fill");
        EXPECT_EQ(at(*w, "systemText/vstack#0/status/icon").prop("color"), c.on ? "orange" : "green");
        EXPECT_EQ(at(*w, "systemText/vstack#0/status/message").text(),
                  c.on ? "macOS shows its own inline suggestions in the same place, overlapping Veln's ghost. Turn it off so Veln has the field to itself."
                       : "Off, Veln's ghost text won't collide with macOS suggestions.");
        EXPECT_EQ(has(*w, "systemText/vstack#0/actions/turnOff"), c.on);
        EXPECT_EQ(has(*w, "systemText/vstack#0/actions/openKeyboard"), c.on);
        EXPECT_EQ(has(*w, "systemText/vstack#0/note"), c.on);
        if (c.on) {
            EXPECT_EQ(at(*w, "actions/turnOff").text(), "Turn Off");
            EXPECT_EQ(at(*w, "actions/openKeyboard").text(), "Open Keyboard Settings");
            EXPECT_EQ(at(*w, "systemText/vstack#0/note").text(),
                      "Then toggle off “Show inline predictive text” and re-open the app you're typing in (running apps cache it).");
        }
        for (const auto& run : toolRuns())
            EXPECT_TRUE(run == kReadType || run == kRead) << "reading never writes";
    }
}

TEST_F(HomePaneTest, ASystemWithoutInlinePredictionsShowsNoCardAndNeverRunsTheTool)
{
    auto info = std::make_shared<sim::SimulatedSystemInfo>();
    auto figures = info->figures();
    figures.systemInlinePrediction = false;
    info->setFigures(figures);
    platform->systemInfo = info;

    auto w = open();
    EXPECT_TRUE(has(*w, "permissions"));
    EXPECT_FALSE(has(*w, "systemText"));
    // The permission refresh rebuilds the pane every tick; none of those rebuilds asks the tool.
    for (int tick = 0; tick < 3; ++tick) {
        w->advance(ControlPanelView::refreshInterval);
        settle(*w);
    }
    EXPECT_FALSE(has(*w, "systemText"));
    EXPECT_TRUE(processes().requests().empty());
    EXPECT_FALSE(SystemTextSuggestions::available());
}

TEST_F(HomePaneTest, TurnOffWritesFalseOffTheMainLoopThenOpensKeyboardSettings)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> written{false};
    processes().on(SystemTextSuggestions::tool, [&](const ProcessRequest& request) {
        ProcessResult r;
        r.exitCode = 0;
        if (request.arguments.at(0) == "write") {
            released.wait();
            written = true;
        } else if (request.arguments.at(0) == "read-type") {
            r.standardOutput = "Type is boolean\n";
        } else {
            r.standardOutput = written ? "0\n" : "1\n";
        }
        return r;
    });
    auto w = open();
    ASSERT_TRUE(has(*w, "actions/turnOff"));

    at(*w, "actions/turnOff").click();
    // The tool is still running: the panel keeps drawing and its timer keeps ticking.
    desktop().setTrusted(false);
    w->advance(ControlPanelView::refreshInterval);
    EXPECT_FALSE(status().accessibilityGranted.get());
    EXPECT_TRUE(opened().empty()) << "the settings open only after the write";

    release.set_value();
    settle(*w);
    EXPECT_EQ(opened(), (std::vector<std::string>{"x-apple.systempreferences:com.apple.Keyboard-Settings.extension"}));
    EXPECT_EQ(at(*w, "systemText/vstack#0/status/icon").prop("symbol"), "checkmark.circle.fill") << "read again after the write";
    EXPECT_FALSE(has(*w, "actions/turnOff"));

    const auto runs = toolRuns();
    const auto write = std::find(runs.begin(), runs.end(), kWrite);
    ASSERT_NE(write, runs.end());
    EXPECT_EQ(std::count(runs.begin(), runs.end(), kWrite), 1);
    EXPECT_NE(std::find(write, runs.end(), kReadType), runs.end()) << "a read follows the write";
    for (const ProcessRequest& request : processes().requests())
        EXPECT_LE(request.timeout, Millis(5000)) << "a hung tool must not hold the answers back for long";
}

TEST_F(HomePaneTest, ATurnOffThatEndsAfterTheWindowClosedOpensNothing)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    processes().on(SystemTextSuggestions::tool, [released](const ProcessRequest& request) {
        if (request.arguments.at(0) == "write")
            released.wait();
        ProcessResult r;
        r.exitCode = 1;
        return r;
    });
    auto w = open();
    at(*w, "actions/turnOff").click();
    w.reset();
    release.set_value();
    settleTools();
    t.loop.runPending();
    EXPECT_TRUE(opened().empty());
    const auto runs = toolRuns();
    EXPECT_EQ(std::count(runs.begin(), runs.end(), kWrite), 1) << "the write itself still happened";
}

TEST_F(HomePaneTest, OpenKeyboardSettingsOnlyOpensTheSettings)
{
    auto w = open();
    at(*w, "actions/openKeyboard").click();
    settle(*w);
    EXPECT_EQ(opened(), (std::vector<std::string>{"x-apple.systempreferences:com.apple.Keyboard-Settings.extension"}));
    const auto runs = toolRuns();
    EXPECT_EQ(std::count(runs.begin(), runs.end(), kWrite), 0);
}

TEST_F(HomePaneTest, TheHeaderShowsTheIconWhenTheBundleHasOneAndTheSymbolOtherwise)
{
    auto w = open();
    const auto symbol = at(*w, "header/icon");
    EXPECT_EQ(symbol.prop("symbol"), "pencil.and.scribble");
    EXPECT_EQ(symbol.prop("font"), "largeTitle");
    EXPECT_EQ(at(*w, "header/vstack#0/text#0").text(), "Veln");
    EXPECT_EQ(at(*w, "header/vstack#0/text#0").prop("weight"), "bold");
    EXPECT_EQ(at(*w, "header/vstack#0/text#1").text(), "Local predictive typing");
    EXPECT_EQ(at(*w, "header/enabled").prop("labelHidden"), "true");
    EXPECT_EQ(at(*w, "header/enabled").text(), "Enabled");
    w.reset();

    std::static_pointer_cast<sim::MemoryAppBundle>(platform->bundle)
        ->setImage("AppIcon", "icns", veln::Image{.source = "/Applications/Veln.app/Contents/Resources/AppIcon.icns", .width = 512, .height = 512, .isTemplate = false, .accessibilityDescription = {}});
    auto withIcon = open();
    const auto icon = at(*withIcon, "header/icon");
    EXPECT_EQ(icon.prop("appIcon"), "true");
    EXPECT_EQ(icon.prop("width"), "44");
    EXPECT_EQ(icon.prop("radius"), "11");
    EXPECT_EQ(icon.prop("shadow"), "black@0.18 5 0 2");
}

TEST_F(HomePaneTest, TheToolsAnswersAreReadStrictly)
{
    auto answer = [](std::optional<ProcessError> error, std::optional<int> exit, std::string out) {
        ProcessResult r;
        r.error = error;
        r.exitCode = exit;
        r.standardOutput = std::move(out);
        return r;
    };
    struct Case {
        const char* name;
        ProcessResult type;
        std::optional<ProcessResult> value;
        bool enabled;
    };
    const Case cases[] = {
        {"boolean false", answer({}, 0, "Type is boolean\n"), answer({}, 0, "0\n"), false},
        {"boolean true", answer({}, 0, "Type is boolean\n"), answer({}, 0, "1\n"), true},
        {"type known, value unreadable", answer({}, 0, "Type is boolean"), answer({}, 1, ""), true},
        {"type known, value missing", answer({}, 0, "Type is boolean"), std::nullopt, true},
        {"integer zero", answer({}, 0, "Type is integer\n"), answer({}, 0, "0\n"), true},
        {"key missing", answer({}, 1, ""), std::nullopt, true},
        {"tool missing", answer(ProcessError::launchFailed, {}, ""), std::nullopt, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemTextSuggestions::enabledFromAnswers(c.type, c.value), c.enabled) << c.name;
    EXPECT_EQ(SystemTextSuggestions::writeRequest().arguments, kWrite);
    EXPECT_EQ(SystemTextSuggestions::readTypeRequest().arguments, kReadType);
    EXPECT_EQ(SystemTextSuggestions::readRequest().arguments, kRead);
    EXPECT_EQ(SystemTextSuggestions::writeRequest().executable, "/usr/bin/defaults");
}

} // namespace
} // namespace veln::ui
