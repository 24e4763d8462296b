// The simulated desktop behaves like the real one where the capture code relies on it: keys typed
// through the event stream edit the focused field, taps see and may swallow them, accessibility
// answers are typed and time out, observers hear focus changes, the pasteboard counts changes.
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/SimAccessibility.h"
#include "platform/sim/SimEventSystem.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace veln {
namespace {

class SimDesktopTest : public ::testing::Test {
protected:
    SimDesktopTest()
        : platform(sim::SimPlatform::make())
        , scoped(platform)
        , desktop(*platform->desktop)
        , ax(*platform->accessibility)
    {
        pid = desktop.launchApp("com.example.Notes", "Notes");
        window = desktop.addWindow(pid, "Untitled", Rect(100, 100, 600, 400));
        field = desktop.addTextField(window, Rect(120, 140, 400, 24), "Hello");
        desktop.activateApp(pid);
        desktop.focus(field);
        loop.loop.runPending();
    }

    test::TestLoop loop;
    std::shared_ptr<sim::SimPlatform> platform;
    ScopedPlatform scoped;
    sim::Desktop& desktop;
    Accessibility& ax;
    std::int32_t pid = 0;
    std::shared_ptr<sim::SimElement> window;
    std::shared_ptr<sim::SimElement> field;
};

TEST_F(SimDesktopTest, TypedKeysEditTheFocusedFieldLikeARealField)
{
    struct Case {
        const char* name;
        std::string start;
        AXRange selection;
        std::function<void(sim::Desktop&)> keys;
        std::string text;
        std::int64_t caret;
    };
    const std::vector<Case> cases = {
        {"insert at caret", "Hello", {5, 0}, [](auto& d) { d.typeText(", World!"); }, "Hello, World!", 13},
        {"insert mid-text", "Hlo", {1, 0}, [](auto& d) { d.typeText("el"); }, "Hello", 3},
        {"replace selection", "Hello there", {6, 5}, [](auto& d) { d.typeText("you"); }, "Hello you", 9},
        {"emoji is one key and two units", "a", {1, 0}, [](auto& d) { d.typeText("😀b"); }, "a😀b", 4},
        {"backspace removes a whole surrogate pair", "a😀", {3, 0}, [](auto& d) { d.pressKey(KeyCode::deleteBackward); }, "a", 1},
        {"arrows move the caret", "abc", {3, 0}, [](auto& d) { d.pressKey(KeyCode::leftArrow); d.typeText("X"); }, "abXc", 3},
        {"tab and escape type nothing in a single-line field", "ab", {2, 0}, [](auto& d) { d.pressKey(KeyCode::tab); d.pressKey(KeyCode::escape); }, "ab", 2},
        {"command-V pastes", "ab", {2, 0}, [](auto& d) { d.pasteboard()->copyString("cd"); d.pressKey(KeyCode::v, EventFlags::command); }, "abcd", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.setFieldText(field, c.start);
        desktop.select(field, c.selection);
        c.keys(desktop);
        ASSERT_TRUE(desktop.waitForEvents());
        EXPECT_EQ(desktop.fieldText(field), c.text);
        EXPECT_EQ(desktop.caret(field), c.caret);
    }
}

TEST_F(SimDesktopTest, TapOnItsOwnThreadSeesKeysAndMaySwallowThem)
{
    std::atomic<int> seen{0};
    std::thread::id tapThread;
    auto tap = platform->events->createTap(TapLocation::session, TapPlacement::headInsert, TapOptions::active,
                                           eventMaskBit(EventType::keyDown), [&](const KeyEvent& e) -> std::optional<KeyEvent> {
                                               tapThread = std::this_thread::get_id();
                                               ++seen;
                                               if (e.unicode == u"x")
                                                   return std::nullopt;
                                               return e;
                                           });
    ASSERT_TRUE(tap);
    std::thread runner([&] { tap->run(); });
    desktop.setFieldText(field, "");
    desktop.typeText("axb");
    ASSERT_TRUE(desktop.waitForEvents());
    tap->invalidate();
    runner.join();
    EXPECT_EQ(desktop.fieldText(field), "ab");
    EXPECT_EQ(seen.load(), 3) << "key-ups are not in the tap's mask";
    EXPECT_NE(tapThread, std::this_thread::get_id());
}

TEST_F(SimDesktopTest, NoTapWithoutInputMonitoringAndKeysStillArrive)
{
    platform->desktop->events()->setListenAccess(false);
    EXPECT_FALSE(platform->events->createTap(TapLocation::session, TapPlacement::headInsert, TapOptions::active,
                                             eventMaskBit(EventType::keyDown), [](const KeyEvent& e) { return std::optional(e); }));
    desktop.typeText("!");
    ASSERT_TRUE(desktop.waitForEvents());
    EXPECT_EQ(desktop.fieldText(field), "Hello!");
}

TEST_F(SimDesktopTest, AttributesAreTypedAndSecureFieldsNeverShowTheirText)
{
    EXPECT_EQ(ax.copyAttribute(field, "AXValue").value.asString(), "Hello");
    EXPECT_FALSE(ax.copyAttribute(field, "AXValue").value.asInteger()) << "a wrong type reads as no value";
    EXPECT_EQ(ax.copyAttribute(field, "AXSelectedTextRange").value.asRange(), (AXRange{5, 0}));
    EXPECT_EQ(ax.copyAttribute(field, "AXNotAThing").error, AXError::attributeUnsupported);

    sim::FieldOptions options;
    options.role = "AXSecureTextField";
    auto secure = desktop.addTextField(window, Rect(120, 200, 200, 24), "hunter2", options);
    auto value = ax.copyAttribute(secure, "AXValue").value.asString();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->find("hunter2"), std::string::npos);
}

TEST_F(SimDesktopTest, SlowApplicationsTimeOutAndTakeVirtualTime)
{
    field->latencySeconds = 0.3;
    const auto before = loop.clock->now();
    EXPECT_TRUE(ax.copyAttribute(field, "AXValue").ok()) << "default time-out is 6 s";
    ax.setMessagingTimeout(field, 0.25);
    EXPECT_EQ(ax.copyAttribute(field, "AXValue").error, AXError::cannotComplete);
    EXPECT_EQ(loop.clock->now() - before, Millis(550));
}

TEST_F(SimDesktopTest, ObserversHearFocusChangesOnTheMainLoop)
{
    std::vector<std::string> heard;
    auto observer = ax.createObserver(pid, [&](const AXElement&, const std::string& n) { heard.push_back(n); });
    ASSERT_TRUE(observer);
    EXPECT_EQ(observer->addNotification(ax.application(pid), "AXFocusedUIElementChanged"), AXError::success);
    auto other = desktop.addTextField(window, Rect(120, 200, 200, 24));
    desktop.focus(other);
    EXPECT_TRUE(heard.empty()) << "delivered on a later turn, like a run-loop source";
    loop.loop.runPending();
    EXPECT_EQ(heard, std::vector<std::string>{"AXFocusedUIElementChanged"});
    observer.reset();
    desktop.focus(field);
    loop.loop.runPending();
    EXPECT_EQ(heard.size(), 1u);
}

TEST_F(SimDesktopTest, WebAreasAnswerThroughTextMarkers)
{
    auto web = desktop.addWebArea(window, Rect(100, 130, 600, 360), "https://example.com/a", "Dear Sam, thanks");
    desktop.select(web, AXRange{9, 0});
    auto start = ax.copyAttribute(web, "AXStartTextMarker").value;
    auto sel = ax.copyAttribute(web, "AXSelectedTextMarkerRange").value;
    auto caret = ax.copyParameterizedAttribute(web, "AXStartTextMarkerForTextMarkerRange", sel).value;
    auto left = ax.copyParameterizedAttribute(web, "AXTextMarkerRangeForUnorderedTextMarkers", AXArray{caret, start}).value;
    EXPECT_EQ(ax.copyParameterizedAttribute(web, "AXStringForTextMarkerRange", left).value.asString(), "Dear Sam,");
    auto bounds = ax.copyParameterizedAttribute(web, "AXBoundsForTextMarkerRange", AXTextMarkerRange{*caret.asTextMarker(), *caret.asTextMarker()});
    ASSERT_TRUE(bounds.value.asRect());
    EXPECT_EQ(bounds.value.asRect()->width(), 0);
    EXPECT_GT(bounds.value.asRect()->height(), 0);
}

TEST_F(SimDesktopTest, PasteboardCountsClearsNotWrites)
{
    auto& pb = *platform->pasteboard;
    const auto start = pb.changeCount();
    const auto cleared = pb.clearContents();
    EXPECT_EQ(cleared, start + 1);
    pb.setString("hi", PasteboardType::string);
    pb.setString("tarno", PasteboardType::autoGenerated);
    EXPECT_EQ(pb.changeCount(), cleared);
    EXPECT_EQ(pb.types(), (std::vector<std::string>{std::string(PasteboardType::string), std::string(PasteboardType::autoGenerated)}));
    EXPECT_EQ(pb.items().size(), 1u);
}

} // namespace
} // namespace veln
