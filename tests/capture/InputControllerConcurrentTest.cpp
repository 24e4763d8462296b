// The keyboard event tap on its own thread against the simulated desktop: the key table, what is
// swallowed, the shared "visible" value, the program's own events, action order on main, the
// thread's name and the creation lines.
#include "capture/InputController.h"

#include "capture/CaptureFixture.h"
#include "capture/TextInserter.h"
#include "platform/sim/CapturedSystemLog.h"
#include "support/StderrCapture.h"

#include <chrono>
#include <thread>

namespace veln {
namespace {

class InputControllerTest : public test::CaptureFixture {
protected:
    InputControllerTest()
    {
        bringToFront(pid, field);
        loop.loop.runPending();
        controller = std::make_unique<InputController>();
        controller->onAction = [this](InputAction a) { actions.push_back(a); };
    }
    ~InputControllerTest() override { controller.reset(); }

    // Waits for something the tap thread does without posting to main (a bounded spin, no sleep).
    static bool eventually(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    void startTap()
    {
        controller->start();
        ASSERT_TRUE(eventually([this] { return controller->tapCreated(); })) << "the tap thread never made its tap";
    }

    // Presses one key and answers whether it reached the application.
    bool press(std::int64_t code, std::uint64_t flags)
    {
        const std::size_t before = desktop.events()->delivered().size();
        desktop.pressKey(code, flags);
        EXPECT_TRUE(desktop.waitForEvents()) << "events still in flight";
        const auto& delivered = desktop.events()->delivered();
        for (std::size_t i = before; i < delivered.size(); ++i) {
            if (delivered[i].type == EventType::keyDown && delivered[i].keyCode == code)
                return true;
        }
        return false;
    }

    std::unique_ptr<InputController> controller;
    std::vector<InputAction> actions;
};

TEST_F(InputControllerTest, DecisionTable)
{
    using SC = InputController::ForceShortcut;
    const SC esc{53, 0};
    const SC ctrlSpace{49, EventFlags::control};
    const SC tabShortcut{48, 0};
    struct Case {
        const char* name;
        bool visible;
        SC shortcut;
        bool toggle;
        std::int64_t key;
        std::uint64_t flags;
        InputAction action;
        bool swallowed;
        bool visibleAfter;
    };
    const std::vector<Case> cases = {
        {"Tab with a suggestion takes a word", true, esc, false, 48, 0, InputAction::acceptWord, true, true},
        {"Right arrow takes all despite its keypad and fn flags", true, esc, false, 124, 0, InputAction::acceptFull, true, true},
        {"Esc with a suggestion dismisses", true, esc, false, 53, 0, InputAction::dismiss, true, true},
        {"a letter with a suggestion is typing and hides it", true, esc, false, 0, 0, InputAction::typing, false, false},
        {"Shift-Tab with a suggestion is typing", true, esc, false, 48, EventFlags::shift, InputAction::typing, false, false},
        {"Command-Right with a suggestion is typing", true, esc, false, 124, EventFlags::command, InputAction::typing, false, false},
        {"Caps Lock does not count as a modifier", true, esc, false, 48, EventFlags::alphaShift, InputAction::acceptWord, true, true},
        {"Tab without a suggestion is typing", false, esc, false, 48, 0, InputAction::typing, false, false},
        {"Esc without a suggestion and not armed reaches the app", false, esc, false, 53, 0, InputAction::typing, false, false},
        {"Esc within toggle-back forces a prediction", false, esc, true, 53, 0, InputAction::forcePredict, true, false},
        {"shortcut equal to Tab dismisses instead of accepting", true, tabShortcut, false, 48, 0, InputAction::dismiss, true, true},
        {"Esc is plain dismiss when Tab is the shortcut", true, tabShortcut, false, 53, 0, InputAction::dismiss, true, true},
        {"shortcut with modifiers forces when not armed", false, ctrlSpace, false, 49, EventFlags::control, InputAction::forcePredict, true, false},
        {"shortcut with modifiers forces when armed", false, ctrlSpace, true, 49, EventFlags::control, InputAction::forcePredict, true, false},
        {"shortcut with modifiers dismisses a suggestion", true, ctrlSpace, false, 49, EventFlags::control, InputAction::dismiss, true, true},
        {"the shortcut's key without its modifiers is typing", true, ctrlSpace, false, 49, 0, InputAction::typing, false, false},
        {"no shortcut (-1) matches no key", false, SC{}, true, 53, 0, InputAction::typing, false, false},
    };
    startTap();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        actions.clear();
        controller->setVisible(c.visible);
        controller->setForceShortcut(c.shortcut);
        controller->setCanToggleBack(c.toggle);
        EXPECT_EQ(press(c.key, c.flags), !c.swallowed);
        EXPECT_EQ(actions, std::vector<InputAction>{c.action});
        EXPECT_EQ(controller->visible(), c.visibleAfter);
    }
}

TEST_F(InputControllerTest, AKeyTheTapCouldNotHoldIsTypingWhateverTheTableSays)
{
    // On a busy desktop a suggestion key can come before the tap holds it: the application has
    // it, so taking the word too would put both in.
    startTap();
    controller->setForceShortcut({49, EventFlags::control});
    struct Case {
        const char* name;
        std::int64_t key;
        std::uint64_t flags;
    };
    const Case cases[] = {{"Tab", 48, 0}, {"Right arrow", 124, 0}, {"Esc", 53, 0}, {"the shortcut", 49, EventFlags::control}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        actions.clear();
        controller->setVisible(true);
        KeyEvent key;
        key.keyCode = c.key;
        key.flags = c.flags;
        key.delivered = true;
        platform->events->post(TapLocation::hid, key);
        ASSERT_TRUE(desktop.waitForEvents());
        loop.loop.runPending();
        EXPECT_EQ(actions, std::vector<InputAction>{InputAction::typing});
        EXPECT_FALSE(controller->visible()) << "the ghost is stale once the application has the key";
    }
}

TEST_F(InputControllerTest, OwnSyntheticEventsPassWithoutAction)
{
    startTap();
    controller->setVisible(true);
    controller->setForceShortcut({53, 0});
    desktop.setFieldText(field, "");
    for (std::int64_t code : {std::int64_t(48), std::int64_t(53), std::int64_t(0)}) {
        KeyEvent own;
        own.keyCode = code;
        own.unicode = u"x";
        own.sourceUserData = TextInserter::ownEventTag;
        platform->events->post(TapLocation::hid, own);
    }
    ASSERT_TRUE(desktop.waitForEvents());
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(controller->visible()) << "the program's own keys never hide the suggestion";
    EXPECT_EQ(desktop.fieldText(field), "x") << "all three reached the field; only the letter types";
}

TEST_F(InputControllerTest, InsertedTextNeverCountsAsTyping)
{
    startTap();
    controller->setVisible(true);
    field->selectedTextWrite = sim::SelectedTextWrite::rejected;
    desktop.setFieldText(field, "");
    TextInserter::insert("by keystrokes ", field, TextInserter::Target::native);
    desktop.events()->failEventCreation(1);
    TextInserter::insert("by paste", field, TextInserter::Target::native);
    ASSERT_TRUE(desktop.waitForEvents());
    EXPECT_EQ(desktop.fieldText(field), "by keystrokes by paste");
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(controller->visible());
    loop.loop.advance(Millis(200));
}

TEST_F(InputControllerTest, ActionsReachMainInKeyOrder)
{
    startTap();
    controller->setForceShortcut({53, 0});
    controller->setCanToggleBack(true);
    std::vector<InputAction> expected;
    for (int i = 0; i < 150; ++i) {
        desktop.pressKey(53);
        desktop.pressKey(0);
        expected.push_back(InputAction::forcePredict);
        expected.push_back(InputAction::typing);
    }
    ASSERT_TRUE(desktop.waitForEvents());
    loop.loop.runPending();
    EXPECT_EQ(actions, expected);
    EXPECT_EQ(desktop.fieldText(field), "Hello" + std::string(150, 'a'));
}

TEST_F(InputControllerTest, MainWritesTheSharedValuesWhileKeysArrive)
{
    startTap();
    controller->setForceShortcut({53, 0});
    for (int i = 0; i < 200; ++i) {
        desktop.pressKey(i % 2 ? 48 : 53);
        controller->setVisible(i % 3 == 0);
        controller->setCanToggleBack(i % 5 == 0);
        controller->setForceShortcut({i % 7 == 0 ? 48 : 53, 0});
    }
    ASSERT_TRUE(desktop.waitForEvents());
    EXPECT_EQ(actions.size(), 200u) << "every key-down posts exactly one action";
}

TEST_F(InputControllerTest, TapDisabledBySystemIsSwitchedBackOn)
{
    startTap();
    controller->setVisible(true);
    for (EventType reason : {EventType::tapDisabledByTimeout, EventType::tapDisabledByUserInput}) {
        desktop.events()->disableAllTaps(reason);
        ASSERT_TRUE(eventually([this] { return desktop.events()->allTapsEnabled(); })) << "the tap stays off";
        EXPECT_FALSE(press(48, 0)) << "swallowing again";
    }
    EXPECT_EQ(actions.size(), 2u) << "the notifications themselves are no keys";
}

TEST_F(InputControllerTest, ThreadIsNamedAndStartsOnce)
{
    startTap();
    EXPECT_EQ(controller->tapThreadName(), std::string("app.tarno.event"));
    controller->start();
    controller->setVisible(true);
    EXPECT_FALSE(press(48, 0));
    EXPECT_EQ(actions.size(), 1u) << "a second start makes no second tap";
}

TEST_F(InputControllerTest, CreationLinesGoToTheSystemLogAndStandardError)
{
    auto& systemLog = static_cast<sim::CapturedSystemLog&>(*platform->systemLog);
    {
        test::StderrCapture err;
        startTap();
        controller.reset();
        EXPECT_EQ(err.finish(), "TARNO_TAP: created OK\n");
    }
    auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "event tap created OK on background thread");
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[0].subsystem, "app.tarno");
    EXPECT_EQ(entries[0].category, "input");
    EXPECT_TRUE(logMessages().empty()) << "not in the diagnostic log";
}

TEST_F(InputControllerTest, WithoutInputMonitoringKeysReachTheApplications)
{
    desktop.events()->setListenAccess(false);
    auto& systemLog = static_cast<sim::CapturedSystemLog&>(*platform->systemLog);
    test::StderrCapture err;
    controller->start();
    ASSERT_TRUE(eventually([&] { return !systemLog.entries().empty(); })) << "no creation line";
    controller->setVisible(true);
    EXPECT_TRUE(press(48, 0));
    EXPECT_TRUE(press(53, 0));
    EXPECT_TRUE(actions.empty());
    controller.reset();
    EXPECT_EQ(err.finish(), "TARNO_TAP: creation FAILED — Input Monitoring not granted?\n");
    auto entries = systemLog.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, "event tap creation FAILED — Input Monitoring not granted?");
    EXPECT_EQ(entries[0].level, LogLevel::error);
}

} // namespace
} // namespace veln
