#include "platform/x11/X11EventTap.h"

#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11EventSystem.h"
#include "platform/x11/X11OverlayPanel.h"
#include "platform/x11/XKeyMap.h"

#include "base/MainLoop.h"
#include "capture/InputController.h"
#include "capture/TextInserter.h"
#include "platform/OverlayPanel.h"
#include "platform/Platform.h"
#include "platform/WindowSystem.h"
#include "support/TestLoop.h"
#include "x11/HeadlessDesktop.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veln::x11 {
namespace {

using test::HeadlessDesktop;
using namespace std::chrono_literals;

// What a held-key tap was asked, and a gate that keeps its callback waiting on chosen keys.
class TapAnswers {
public:
    // The callback: records the event, waits while the gate is closed for this key, answers.
    std::optional<KeyEvent> answer(const KeyEvent& event)
    {
        std::unique_lock lock(m_mutex);
        m_events.push_back(event);
        m_changed.notify_all();
        if (event.type != EventType::keyDown)
            return event;
        if (event.keyCode == m_gatedKey) {
            m_inGate = true;
            m_changed.notify_all();
            m_changed.wait(lock, [&] { return m_gatedKey < 0; });
            m_inGate = false;
        }
        const bool swallow = event.sourceUserData != TextInserter::ownEventTag && swallowKeys;
        return swallow ? std::nullopt : std::optional<KeyEvent>(event);
    }

    void gate(std::int64_t keyCode)
    {
        std::lock_guard lock(m_mutex);
        m_gatedKey = keyCode;
    }
    void openGate()
    {
        std::lock_guard lock(m_mutex);
        m_gatedKey = -1;
        m_changed.notify_all();
    }
    bool waitInGate()
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] { return m_inGate; });
    }
    // Waits (bounded) until an event of `type` has been heard.
    bool waitFor(EventType type)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, 5s, [&] {
            for (const auto& e : m_events) {
                if (e.type == type)
                    return true;
            }
            return false;
        });
    }
    // The key-downs heard before the first one of `marker` (waited for, bounded), forgotten with it.
    std::vector<KeyEvent> takeDownsBefore(std::int64_t marker, std::chrono::milliseconds timeout = 5s)
    {
        std::unique_lock lock(m_mutex);
        auto markerAt = [&] {
            return std::find_if(m_events.begin(), m_events.end(),
                                [&](const KeyEvent& e) { return e.type == EventType::keyDown && e.keyCode == marker; });
        };
        m_changed.wait_for(lock, timeout, [&] { return markerAt() != m_events.end(); });
        const auto end = markerAt();
        std::vector<KeyEvent> downs;
        for (auto it = m_events.begin(); it != end; ++it) {
            if (it->type == EventType::keyDown)
                downs.push_back(*it);
        }
        m_events.erase(m_events.begin(), end == m_events.end() ? end : end + 1);
        return downs;
    }

    std::atomic<bool> swallowKeys{true};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<KeyEvent> m_events;
    std::int64_t m_gatedKey = -1;
    bool m_inGate = false;
};

// The user's own keyboard: keys typed through XTest on a connection of the test's, unmarked.
class UserKeyboard {
public:
    UserKeyboard() = default;
    ~UserKeyboard()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    UserKeyboard(const UserKeyboard&) = delete;
    UserKeyboard& operator=(const UserKeyboard&) = delete;

    // On the session's display, once the session runs.
    bool connect()
    {
        m_display = XOpenDisplay(nullptr);
        return m_display != nullptr;
    }
    void press(KeySym key, std::vector<KeySym> modifiers = {})
    {
        for (KeySym m : modifiers)
            fake(m, true);
        fake(key, true);
        fake(key, false);
        for (KeySym m : modifiers)
            fake(m, false);
        XFlush(m_display);
    }

    // The key with this key code, whatever it means now.
    void pressKeycode(int keycode)
    {
        XTestFakeKeyEvent(m_display, static_cast<unsigned int>(keycode), True, CurrentTime);
        XTestFakeKeyEvent(m_display, static_cast<unsigned int>(keycode), False, CurrentTime);
        XFlush(m_display);
    }
    // Gives key code `keycode` the single symbol `keysym` (NoSymbol: none).
    void remap(int keycode, KeySym keysym)
    {
        XChangeKeyboardMapping(m_display, keycode, 1, &keysym, 1);
        XSync(m_display, False);
    }
    // A key code that means nothing in the session's layout.
    int spareKeycode()
    {
        int low = 0;
        int high = 0;
        XDisplayKeycodes(m_display, &low, &high);
        for (int code = high; code >= low; --code) {
            int perCode = 0;
            KeySym* syms = XGetKeyboardMapping(m_display, static_cast<::KeyCode>(code), 1, &perCode);
            bool empty = true;
            for (int i = 0; i < perCode; ++i)
                empty = empty && syms[i] == NoSymbol;
            XFree(syms);
            if (empty)
                return code;
        }
        return 0;
    }
    int keycodeOf(KeySym keysym) { return XKeysymToKeycode(m_display, keysym); }

private:
    void fake(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), down ? True : False, CurrentTime);
    }
    Display* m_display = nullptr;
};

class X11EventTapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        ASSERT_TRUE(keyboard.connect());
        events = X11EventSystem::open();
        ASSERT_TRUE(events);
        ASSERT_EQ(session->editor("focus text"), "ok");
        ASSERT_EQ(session->editor("set "), "ok");
        ASSERT_TRUE(session->editor("keys"));
    }

    void TearDown() override
    {
        stopTap();
        while (ghosts-- > 0)
            events->overlayVisibilityChanged(false);
    }

    void startTap()
    {
        tap = events->createTap(TapLocation::session, TapPlacement::headInsert, TapOptions::active,
                                eventMaskBit(EventType::keyDown),
                                [this](const KeyEvent& event) { return answers.answer(event); });
        ASSERT_TRUE(tap);
        tapThread = std::thread([this] { tap->run(); });
        ASSERT_TRUE(events->waitUntilHeld(5s));
    }

    void stopTap()
    {
        answers.openGate();
        if (tap)
            tap->invalidate();
        if (tapThread.joinable())
            tapThread.join();
    }

    void showGhost(bool shown)
    {
        events->overlayVisibilityChanged(shown);
        ghosts += shown ? 1 : -1;
        ASSERT_TRUE(events->waitUntilHeld(5s));
    }

    // Returns once the tap has heard every key typed so far (a change of what it holds that
    // leaves it holding the same keys).
    void settleTap()
    {
        tap->holdKey(-1, 0);
        ASSERT_TRUE(events->waitUntilHeld(5s));
    }

    // The keys the editor got since the last look: a marker key typed last (End, which neither
    // lock changes) tells when every key before it has arrived, as keys reach the application in
    // order, held ones included.
    std::string keysReachingEditor()
    {
        keyboard.press(XK_End);
        std::string keys;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < deadline) {
            keys += session->editor("keys").value_or("keys").substr(4);
            if (keys.size() >= 4 && keys.compare(keys.size() - 4, 4, " End") == 0)
                return keys.substr(0, keys.size() - 4);
        }
        return keys + " (no marker)";
    }

    // The key-downs the tap was told of up to the marker of the last keysReachingEditor().
    std::vector<KeyEvent> heardKeys() { return answers.takeDownsBefore(markerKeyCode); }
    std::vector<std::int64_t> heardKeyCodes()
    {
        std::vector<std::int64_t> codes;
        for (const auto& key : heardKeys())
            codes.push_back(key.keyCode);
        return codes;
    }

    static constexpr std::int64_t markerKeyCode = 119; // End

    HeadlessDesktop* session = nullptr;
    UserKeyboard keyboard;
    std::shared_ptr<X11EventSystem> events;
    std::shared_ptr<EventTap> tap;
    std::thread tapThread;
    TapAnswers answers;
    int ghosts = 0;
};

struct SuggestionKey {
    KeySym keysym;
    const char* name; // as the editor names it
    std::int64_t keyCode;
};
const SuggestionKey suggestionKeys[] = {
    {XK_Tab, "Tab", KeyCode::tab},
    {XK_Right, "Right", KeyCode::rightArrow},
    {XK_Escape, "Escape", KeyCode::escape},
};

TEST_F(X11EventTapTest, WithAGhostEachSuggestionKeyIsSwallowedOrReplayedOnceAsTheTapAnswers)
{
    startTap();
    showGhost(true);
    for (const bool swallow : {true, false}) {
        answers.swallowKeys = swallow;
        for (const auto& key : suggestionKeys) {
            SCOPED_TRACE(std::string(key.name) + (swallow ? " swallowed" : " passed"));
            keyboard.press(key.keysym);
            EXPECT_EQ(keysReachingEditor(), swallow ? "" : std::string(" ") + key.name);
            EXPECT_EQ(heardKeyCodes(), std::vector<std::int64_t>{key.keyCode}) << "decided once, never twice";
        }
    }
}

TEST_F(X11EventTapTest, WithoutAGhostTheSuggestionKeysReachTheApplicationUntouched)
{
    startTap();
    answers.swallowKeys = true; // the answer of a key that is not held changes nothing
    struct Phase {
        const char* name;
        std::vector<bool> ghostSteps;
    };
    const Phase phases[] = {{"never shown", {}}, {"shown, then hidden", {true, false}}};
    for (const auto& phase : phases) {
        SCOPED_TRACE(phase.name);
        for (bool shown : phase.ghostSteps)
            showGhost(shown);
        for (const auto& key : suggestionKeys) {
            SCOPED_TRACE(key.name);
            keyboard.press(key.keysym);
            EXPECT_EQ(keysReachingEditor(), std::string(" ") + key.name);
            EXPECT_EQ(heardKeyCodes(), std::vector<std::int64_t>{key.keyCode}) << "the tap still hears it, once";
        }
    }
}

TEST_F(X11EventTapTest, ModifiersMakeTypingWhileLockKeysChangeNothing)
{
    startTap();
    showGhost(true);
    answers.swallowKeys = true;

    // Shift+Tab is typing whatever the tap answers: it is not held, and heard once.
    keyboard.press(XK_Tab, {XK_Shift_L});
    EXPECT_EQ(keysReachingEditor(), " Shift_L ISO_Left_Tab");
    const auto downs = heardKeys();
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].keyCode, KeyCode::tab);
    EXPECT_NE(downs[0].flags & EventFlags::shift, 0u);

    // With Caps Lock or Num Lock on, a plain Tab is still held.
    struct Lock {
        const char* name;
        KeySym keysym;
    };
    for (const Lock lock : {Lock{"Caps Lock", XK_Caps_Lock}, Lock{"Num Lock", XK_Num_Lock}}) {
        SCOPED_TRACE(lock.name);
        keyboard.press(lock.keysym); // locks
        keysReachingEditor();
        heardKeys();
        keyboard.press(XK_Tab);
        EXPECT_EQ(keysReachingEditor(), "");
        EXPECT_EQ(heardKeyCodes(), std::vector<std::int64_t>{KeyCode::tab});
        keyboard.press(lock.keysym); // unlocks
        keysReachingEditor();
        heardKeys();
    }
}

TEST_F(X11EventTapTest, AnAnswerLaterThanTheBoundReplaysTheKeyOnceAndSwitchesTheTapOff)
{
    events->setAnswerBound(100ms);
    startTap();
    showGhost(true);
    answers.swallowKeys = true;
    answers.gate(KeyCode::tab);

    keyboard.press(XK_Tab);
    ASSERT_TRUE(answers.waitInGate());
    // The callback still holds the key: the replay cannot have come from its answer.
    EXPECT_EQ(keysReachingEditor(), " Tab");
    answers.openGate();
    ASSERT_TRUE(answers.waitFor(EventType::tapDisabledByTimeout));
    EXPECT_FALSE(tap->isEnabled());
    // The marker typed while the key was held came after the tap was off: only the Tab was heard.
    EXPECT_EQ(answers.takeDownsBefore(-1, 0ms).size(), 1u);
    EXPECT_EQ(keysReachingEditor(), "") << "the late swallow answer does not take the key back or type it again";

    // Switched back on, as the tap's owner does on the notice, once the tap has heard the keys
    // typed while it was off: held keys are answered again.
    settleTap();
    tap->setEnabled(true);
    keyboard.press(XK_Tab);
    EXPECT_EQ(keysReachingEditor(), "");
    EXPECT_EQ(heardKeyCodes(), std::vector<std::int64_t>{KeyCode::tab});
}

TEST_F(X11EventTapTest, AHeldKeyPressedWhileTheCallbackIsStuckOnAnotherKeyReachesTheApplication)
{
    events->setAnswerBound(100ms);
    startTap();
    showGhost(true);
    answers.swallowKeys = true;
    answers.gate(KeyCode::a);

    keyboard.press(XK_a);
    ASSERT_TRUE(answers.waitInGate());
    // The thread that answers held keys is inside the stuck callback: the Tab must not wait for it.
    keyboard.press(XK_Tab);
    EXPECT_EQ(keysReachingEditor(), " a Tab");
    answers.openGate();
    ASSERT_TRUE(answers.waitFor(EventType::tapDisabledByTimeout));
    EXPECT_FALSE(tap->isEnabled());
    EXPECT_EQ(answers.takeDownsBefore(-1, 0ms).size(), 1u) << "the released Tab is not decided any more";
    EXPECT_EQ(keysReachingEditor(), "") << "nor typed again";

    settleTap();
    tap->setEnabled(true);
    keyboard.press(XK_Tab);
    EXPECT_EQ(keysReachingEditor(), "");
    EXPECT_EQ(heardKeyCodes(), std::vector<std::int64_t>{KeyCode::tab});
}

TEST_F(X11EventTapTest, TheHeldKeyIsHeldWithoutAGhostWithExactlyItsModifiers)
{
    startTap();
    answers.swallowKeys = true;

    tap->holdKey(KeyCode::escape, 0);
    ASSERT_TRUE(events->waitUntilHeld(5s));
    keyboard.press(XK_Escape);
    EXPECT_EQ(keysReachingEditor(), "");
    EXPECT_EQ(heardKeyCodes(), std::vector<std::int64_t>{KeyCode::escape});

    tap->holdKey(KeyCode::space, EventFlags::control);
    ASSERT_TRUE(events->waitUntilHeld(5s));
    keyboard.press(XK_space, {XK_Control_L});
    keyboard.press(XK_space);
    keyboard.press(XK_Escape);
    EXPECT_EQ(keysReachingEditor(), " Control_L space Escape") << "only Control+Space is held now";
    EXPECT_EQ(heardKeyCodes(), (std::vector<std::int64_t>{KeyCode::space, KeyCode::space, KeyCode::escape}));

    tap->holdKey(-1, 0);
    ASSERT_TRUE(events->waitUntilHeld(5s));
    keyboard.press(XK_space, {XK_Control_L});
    EXPECT_EQ(keysReachingEditor(), " Control_L space");
}

TEST_F(X11EventTapTest, KeysTheProgramPostsKeepTheirMarkWhenHeld)
{
    startTap();
    showGhost(true);
    answers.swallowKeys = true; // the tap lets marked keys pass, as the input controller does
    for (bool down : {true, false}) {
        auto key = events->createKeyboardEvent(EventSourceState::combinedSession, KeyCode::tab, down);
        ASSERT_TRUE(key);
        key->sourceUserData = TextInserter::ownEventTag;
        events->post(TapLocation::hid, *key);
    }
    EXPECT_EQ(keysReachingEditor(), " Tab");
    const auto downs = heardKeys();
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].keyCode, KeyCode::tab);
    EXPECT_EQ(downs[0].sourceUserData, TextInserter::ownEventTag);
}

TEST_F(X11EventTapTest, StoppingTheTapLetsGoOfAKeyItHoldsAndOfEveryGrab)
{
    startTap();
    showGhost(true);
    answers.swallowKeys = true;
    answers.gate(KeyCode::tab);
    keyboard.press(XK_Tab);
    ASSERT_TRUE(answers.waitInGate());

    tap->invalidate();
    EXPECT_EQ(keysReachingEditor(), " Tab") << "the held key goes to the application at once";
    answers.openGate();
    tapThread.join();

    keyboard.press(XK_Tab);
    EXPECT_EQ(keysReachingEditor(), " Tab") << "nothing is held once the tap has stopped";
}

TEST_F(X11EventTapTest, ANewLayoutMovesTheHeldKeysWithIt)
{
    startTap();
    showGhost(true);
    answers.swallowKeys = true;
    const int tab = keyboard.keycodeOf(XK_Tab);
    const int spare = keyboard.spareKeycode();
    ASSERT_NE(spare, 0);
    // Tab moves to a key code of its own; the old one types F13.
    keyboard.remap(tab, XK_F13);
    keyboard.remap(spare, XK_Tab);
    struct Restore {
        UserKeyboard& keyboard;
        int tab, spare;
        ~Restore()
        {
            keyboard.remap(tab, XK_Tab);
            keyboard.remap(spare, NoSymbol);
        }
    } restore{keyboard, tab, spare};

    // The tap follows the change on its own thread: until it does, a Tab still reaches the editor.
    bool held = false;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!held && std::chrono::steady_clock::now() < deadline) {
        keyboard.pressKeycode(spare);
        held = keysReachingEditor().empty();
    }
    EXPECT_TRUE(held) << "Tab on its new key code is held";
    keyboard.pressKeycode(tab);
    EXPECT_EQ(keysReachingEditor(), " F13") << "the old key code is no longer held";
}

// The application's own windows, kept when the real desktop is added.
class KeysTestWindows final : public WindowSystem {
public:
    std::shared_ptr<veln::Window> makeWindow(std::shared_ptr<View>, WindowStyleMask) override { return nullptr; }
    std::shared_ptr<OverlayPanel> makeOverlayPanel() override { return nullptr; }
    std::vector<std::shared_ptr<veln::Window>> visibleWindows() const override { return {}; }
    Rect screenFrame() const override { return Rect(0, 0, 640, 480); }
    void setLastWindowClosedHandler(std::function<void()>) override {}
};

TEST_F(X11EventTapTest, TheRealDesktopHoldsTabWhileItsGhostPanelIsOnScreen)
{
    test::TestLoop loop;
    auto platform = std::make_shared<Platform>();
    platform->windows = std::make_shared<KeysTestWindows>();
    ASSERT_TRUE(addDesktopFacilities(*platform));
    auto desktopEvents = std::dynamic_pointer_cast<X11EventSystem>(platform->events);
    ASSERT_TRUE(desktopEvents) << "the session's keyboard replaces the simulated one";

    auto ghostTap = desktopEvents->createTap(TapLocation::session, TapPlacement::headInsert, TapOptions::active,
                                             eventMaskBit(EventType::keyDown),
                                             [](const KeyEvent&) -> std::optional<KeyEvent> { return std::nullopt; });
    ASSERT_TRUE(ghostTap);
    std::thread thread([&] { ghostTap->run(); });
    auto panel = platform->windows->makeOverlayPanel();
    ASSERT_TRUE(panel);
    OverlayLayout layout;
    layout.text = " ghost";
    layout.labelFrame = Rect(0, 0, 60, 20);

    struct Step {
        const char* name;
        std::function<void()> act;
        const char* reaching;
    };
    const Step steps[] = {
        {"no ghost yet", [] {}, " Tab"},
        {"ghost shown", [&] { panel->present(layout, Rect(100, 300, 60, 20), OverlayTransition::fadeIn); }, ""},
        {"ghost moved", [&] { panel->present(layout, Rect(120, 300, 60, 20), OverlayTransition::slide); }, ""},
        {"ghost hidden", [&] { panel->orderOut(); }, " Tab"},
        {"shown again", [&] { panel->present(layout, Rect(100, 300, 60, 20), OverlayTransition::fadeIn); }, ""},
        {"panel dropped while shown", [&] { panel.reset(); }, " Tab"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // A shown ghost holds its keys by the time present() returns; letting go may come later.
        if (*step.reaching) {
            ASSERT_TRUE(desktopEvents->waitUntilHeld(5s));
        }
        keyboard.press(XK_Tab);
        EXPECT_EQ(keysReachingEditor(), step.reaching);
    }
    ghostTap->invalidate();
    thread.join();
}

TEST_F(X11EventTapTest, TheInputControllerSwallowsTabOnlyWhileItsGhostStateSaysSo)
{
    test::TestLoop loop;
    auto platform = std::make_shared<Platform>();
    platform->events = events;
    ScopedPlatform installed(platform);
    std::vector<InputAction> actions;
    {
        InputController input;
        input.onAction = [&](InputAction action) { actions.push_back(action); };
        input.setForceShortcut({KeyCode::escape, 0});
        input.start();
        ASSERT_TRUE(loop.loop.runUntil([&] { return input.tapCreated(); }));
        showGhost(true);
        auto actionsArrive = [&](std::size_t count) {
            loop.loop.runUntil([&] { return actions.size() >= count; }, std::chrono::milliseconds(5000));
            return actions;
        };

        input.setVisible(true);
        keyboard.press(XK_Tab);
        EXPECT_EQ(keysReachingEditor(), "") << "the word is taken, the key swallowed";
        EXPECT_EQ(actionsArrive(2), (std::vector<InputAction>{InputAction::acceptWord, InputAction::typing}))
            << "then the marker key is typing";

        // The panel is still up but the controller knows the ghost is stale (typing cleared it).
        actions.clear();
        keyboard.press(XK_Tab);
        EXPECT_EQ(keysReachingEditor(), " Tab");
        EXPECT_EQ(actionsArrive(2), (std::vector<InputAction>{InputAction::typing, InputAction::typing}));

        // No ghost, toggle-back armed: the shortcut (Esc, held while armed) forces a prediction.
        showGhost(false);
        input.setVisible(false);
        input.setCanToggleBack(true);
        ASSERT_TRUE(events->waitUntilHeld(5s));
        actions.clear();
        keyboard.press(XK_Escape);
        EXPECT_EQ(keysReachingEditor(), "");
        EXPECT_EQ(actionsArrive(2), (std::vector<InputAction>{InputAction::forcePredict, InputAction::typing}));

        // Not armed: Esc is the application's.
        input.setCanToggleBack(false);
        ASSERT_TRUE(events->waitUntilHeld(5s));
        actions.clear();
        keyboard.press(XK_Escape);
        EXPECT_EQ(keysReachingEditor(), " Escape");
        EXPECT_EQ(actionsArrive(2), (std::vector<InputAction>{InputAction::typing, InputAction::typing}));

        // A shortcut changed while running is held from then on, and Esc no longer is.
        input.setForceShortcut({KeyCode::space, EventFlags::control});
        ASSERT_TRUE(events->waitUntilHeld(5s));
        input.setCanToggleBack(true);
        actions.clear();
        keyboard.press(XK_space, {XK_Control_L});
        keyboard.press(XK_Escape);
        EXPECT_EQ(keysReachingEditor(), " Control_L Escape");
        EXPECT_EQ(actionsArrive(3),
                  (std::vector<InputAction>{InputAction::forcePredict, InputAction::typing, InputAction::typing}));
    }
    // The controller stopped its tap: nothing is held any more.
    keyboard.press(XK_Escape);
    EXPECT_EQ(keysReachingEditor(), " Escape");
}

TEST_F(X11EventTapTest, ASuggestionKeyTheTapCouldNotHoldIsTypingNotAnAcceptance)
{
    // A busy machine can show the ghost before the server has the tap's grab of Tab; another
    // client's grab of it keeps the tap from holding it just the same. Tab then goes on to that
    // client (or the application) whatever the tap answers: taking the word as well would put
    // both in.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabKey(other, XKeysymToKeycode(other, XK_Tab), AnyModifier, DefaultRootWindow(other), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other, False);

    test::TestLoop loop;
    auto platform = std::make_shared<Platform>();
    platform->events = events;
    ScopedPlatform installed(platform);
    std::vector<InputAction> actions;
    {
        InputController input;
        input.onAction = [&](InputAction action) { actions.push_back(action); };
        input.start();
        ASSERT_TRUE(loop.loop.runUntil([&] { return input.tapCreated(); }));
        showGhost(true);
        input.setVisible(true);
        keyboard.press(XK_Tab);
        keysReachingEditor();
        loop.loop.runUntil([&] { return actions.size() >= 2; }, std::chrono::milliseconds(5000));
        EXPECT_EQ(actions, (std::vector<InputAction>{InputAction::typing, InputAction::typing}))
            << "Tab, then the marker key";
        EXPECT_FALSE(input.visible());

        // Held again once nobody else has it: Tab takes the word.
        XCloseDisplay(other);
        other = nullptr;
        showGhost(false);
        showGhost(true);
        input.setVisible(true);
        actions.clear();
        keyboard.press(XK_Tab);
        EXPECT_EQ(keysReachingEditor(), "");
        loop.loop.runUntil([&] { return actions.size() >= 2; }, std::chrono::milliseconds(5000));
        EXPECT_EQ(actions, (std::vector<InputAction>{InputAction::acceptWord, InputAction::typing}));
    }
    if (other)
        XCloseDisplay(other);
}

TEST_F(X11EventTapTest, AHeldKeyHandedBackReachesTheApplicationOnceAndIsNoNewAction)
{
    test::TestLoop loop;
    auto platform = std::make_shared<Platform>();
    platform->events = events;
    ScopedPlatform installed(platform);
    std::vector<InputAction> actions;
    std::vector<KeyEvent> held;
    InputController input;
    input.onAction = [&](InputAction action) {
        actions.push_back(action);
        if (const auto& key = input.actionKey())
            held.push_back(*key);
    };
    input.start();
    ASSERT_TRUE(loop.loop.runUntil([&] { return input.tapCreated(); }));
    // The ghost stays up: the key handed back meets the tap's own grab of it on the way.
    showGhost(true);
    input.setVisible(true);
    for (const bool atOnce : {true, false}) {
        for (const auto& key : {suggestionKeys[0], suggestionKeys[1]}) {
            SCOPED_TRACE(std::string(key.name) + (atOnce ? " at once" : " after its hold"));
            actions.clear();
            held.clear();
            keyboard.press(key.keysym);
            ASSERT_TRUE(loop.loop.runUntil([&] { return !held.empty(); }, std::chrono::milliseconds(5000)));
            EXPECT_EQ(held[0].keyCode, key.keyCode);
            if (!atOnce) {
                // Refused later, when the press's own hold is long over.
                EXPECT_EQ(keysReachingEditor(), "");
                input.setVisible(true);
            }
            // At once: refused while the tap may still be letting go of the press.
            input.handBack(held[0]);
            EXPECT_EQ(keysReachingEditor(), std::string(" ") + key.name) << "once, as typed, before later keys";
            const std::size_t expected = atOnce ? 2 : 3;
            loop.loop.runUntil([&] { return actions.size() >= expected; }, std::chrono::milliseconds(5000));
            // The swallowed press, then the markers (typing, which clears the ghost state).
            EXPECT_EQ(actions.size(), expected) << "the key handed back is not taken again";
            input.setVisible(true);
        }
    }
}

// Whether another client may grab this key combination on the root window: it may not while a
// tap holds it (the server refuses the second passive grab with BadAccess).
bool heldBySomeone(const std::string& display, KeySym keysym, unsigned int state)
{
    Display* probe = XOpenDisplay(display.c_str());
    if (!probe)
        return false;
    static bool refused = false;
    refused = false;
    XSync(probe, False);
    const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent* error) {
        if (error->error_code == BadAccess)
            refused = true;
        return 0;
    });
    const int keycode = XKeysymToKeycode(probe, keysym);
    XGrabKey(probe, keycode, state, DefaultRootWindow(probe), False, GrabModeAsync, GrabModeAsync);
    XSync(probe, False);
    XSetErrorHandler(previous);
    const bool held = refused;
    XCloseDisplay(probe);
    return held;
}

TEST_F(X11EventTapTest, TheShortcutWithoutModifiersIsHeldOnlyWhileTheKeyTableCanSwallowIt)
{
    test::TestLoop loop;
    auto platform = std::make_shared<Platform>();
    platform->events = events;
    ScopedPlatform installed(platform);
    InputController input;
    input.onAction = [](InputAction) {};
    input.start();
    ASSERT_TRUE(loop.loop.runUntil([&] { return input.tapCreated(); }));

    constexpr std::int64_t graveKey = 50;
    struct Case {
        const char* name;
        InputController::ForceShortcut shortcut;
        bool visible;
        bool toggle;
        bool held;
    };
    // Every press of a held key grabs the keyboard for a moment, which some applications take for
    // a loss of focus: a key that cannot act must not be held.
    const Case cases[] = {
        {"Esc, nothing to act on", {KeyCode::escape, 0}, false, false, false},
        {"Esc, a ghost shows", {KeyCode::escape, 0}, true, false, true},
        {"Esc, toggle-back armed", {KeyCode::escape, 0}, false, true, true},
        {"Esc, the ghost went and toggle-back ended", {KeyCode::escape, 0}, false, false, false},
        {"Control+Space, nothing to act on", {KeyCode::space, EventFlags::control}, false, false, true},
        {"Grave accent, nothing to act on", {graveKey, 0}, false, false, false},
        {"Grave accent, toggle-back armed", {graveKey, 0}, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        input.setForceShortcut(c.shortcut);
        input.setVisible(c.visible);
        input.setCanToggleBack(c.toggle);
        ASSERT_TRUE(events->waitUntilHeld(5s));
        const auto keysym = XKeyMap::keysymOf(c.shortcut.code);
        ASSERT_TRUE(keysym);
        EXPECT_EQ(heldBySomeone(session->display(), *keysym, XKeyMap::stateOf(c.shortcut.mods)), c.held);
    }
}

} // namespace
} // namespace veln::x11
