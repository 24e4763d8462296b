// The engine on a private IBus daemon, with an input context standing in for an application: its
// keys decided by the input controller's own table (through the event system the controller taps),
// the simulated tap standing aside while the engine has the focus, the text before the caret, secure
// fields, the ghost as grey preedit, and commits (before the preedit is cleared).
#include "capture/CaptureFixture.h"
#include "capture/InputController.h"
#include "ibus/GtkEditorSession.h"
#include "ibus/IBusSession.h"
#include "ibus/InputContextClient.h"
#include "platform/ibus/IBusAccessibility.h"
#include "platform/ibus/IBusEventSystem.h"
#include "platform/ibus/IBusInputMethod.h"
#include "platform/ibus/IBusWindowSystem.h"
#include "platform/OverlayPanel.h"
#include "platform/Screens.h"
#include "platform/WindowSystem.h"
#include "platform/sim/SimOverlayPanel.h"
#include "platform/sim/SimWindowSystem.h"

#include <X11/keysym.h>

#include <algorithm>
#include <thread>

namespace veln {
namespace {

using ibus::IBusEventSystem;
using ibus::IBusInputMethod;
using ibus::InputField;
using test::InputContextClient;

class IBusEngineTest : public test::CaptureFixture {
protected:
    static void SetUpTestSuite()
    {
        s_session = new test::IBusSession;
        if (s_session->running()) {
            s_method = IBusInputMethod::connect();
            if (s_method && !s_session->setGlobalEngine("veln"))
                s_method.reset();
        }
    }
    static void TearDownTestSuite()
    {
        s_method.reset();
        delete s_session;
        s_session = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_session->running()) << s_session->failure();
        ASSERT_TRUE(s_method) << "the engine could not register on the bus";
        bringToFront(pid, field);
        loop.loop.runPending();
        platform->events = std::make_shared<IBusEventSystem>(platform->events, s_method, [this](bool aside) {
            std::lock_guard lock(m_standAsideMutex);
            m_standAside.push_back(aside);
        });
        controller = std::make_unique<InputController>();
        controller->onAction = [this](InputAction a) { actions.push_back(a); };
        controller->setForceShortcut({KeyCode::escape, 0});
        controller->start();
        ASSERT_TRUE(eventually([this] { return controller->tapCreated(); }));
    }

    void TearDown() override
    {
        client.reset();
        // IBus parks the engine once the field is gone: wait, so that this test's focus changes
        // do not reach the next one.
        EXPECT_TRUE(eventually([] { return !s_method->inField(); }));
        controller.reset();
        platform->events.reset();
    }

    // Waits for the engine thread, pumping the client's answers meanwhile.
    bool eventually(const std::function<bool()>& done)
    {
        if (client)
            return client->waitUntil(done);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    // An application's field with the engine focused in it.
    // `keysThrough`: the field hands the engine a key first (a lone Shift), which makes the engine
    // serve it; a toolkit that hands it none keeps the desktop's tap.
    void openField(unsigned purpose = IBUS_INPUT_PURPOSE_FREE_FORM, unsigned hints = IBUS_INPUT_HINT_NONE,
                   const std::string& name = "test", bool keysThrough = true)
    {
        client.reset();
        client = std::make_unique<InputContextClient>(s_session->address(), purpose, hints, true, name);
        ASSERT_EQ(client->failure(), "");
        ASSERT_TRUE(eventually([] { return s_method->inField(); })) << "the field never reached the engine";
        if (keysThrough) {
            EXPECT_FALSE(client->press(IBUS_KEY_Shift_L));
            ASSERT_TRUE(eventually([this] { return s_method->focused() && !standAside().empty() && standAside().back(); }))
                << "the engine never got the focus";
        }
        // The daemon's own preedit resets on switching engines are no answers of the engine.
        client->settle();
    }

    // After commit("!"): answers reach the client in the order they were sent, so once this commit
    // is there, a preedit sent before it would be too. IBus's own resets (empty preedits) may come
    // and go; no preedit with text may reach the field.
    void expectNoGhostBeforeTheFence(const std::string& name)
    {
        ASSERT_TRUE(eventually([this] {
            return std::find(client->events.begin(), client->events.end(), "commit:!") != client->events.end();
        })) << name;
        for (const auto& event : client->events)
            EXPECT_TRUE(event == "commit:!" || event == "preedit:") << name << ": " << event;
    }

    std::vector<bool> standAside()
    {
        std::lock_guard lock(m_standAsideMutex);
        return m_standAside;
    }

    // Whether the simulated tap let a key through to the application.
    bool simulatedKeyPassed(std::int64_t code)
    {
        const std::size_t before = desktop.events()->delivered().size();
        desktop.pressKey(code, 0);
        EXPECT_TRUE(desktop.waitForEvents());
        const auto& delivered = desktop.events()->delivered();
        return std::any_of(delivered.begin() + static_cast<std::ptrdiff_t>(before), delivered.end(),
                           [code](const KeyEvent& e) { return e.type == EventType::keyDown && e.keyCode == code; });
    }

    static test::IBusSession* s_session;
    static std::shared_ptr<IBusInputMethod> s_method;

    std::unique_ptr<InputController> controller;
    std::unique_ptr<InputContextClient> client;
    std::vector<InputAction> actions;
    std::mutex m_standAsideMutex;
    std::vector<bool> m_standAside;
};

test::IBusSession* IBusEngineTest::s_session = nullptr;
std::shared_ptr<IBusInputMethod> IBusEngineTest::s_method;

TEST_F(IBusEngineTest, KeysAreDecidedByTheInputControllersTable)
{
    ASSERT_NO_FATAL_FAILURE(openField());
    struct Case {
        const char* name;
        bool visible;
        bool toggleBack;
        unsigned keyval;
        unsigned state;
        bool consumed;
        InputAction action;
        bool visibleAfter;
    };
    const Case cases[] = {
        {"Tab without a ghost", false, false, IBUS_KEY_Tab, 0, false, InputAction::typing, false},
        {"Tab takes a word", true, false, IBUS_KEY_Tab, 0, true, InputAction::acceptWord, true},
        {"Right arrow takes it all", true, false, IBUS_KEY_Right, 0, true, InputAction::acceptFull, true},
        {"Esc dismisses", true, false, IBUS_KEY_Escape, 0, true, InputAction::dismiss, true},
        {"a letter is typing and hides", true, false, IBUS_KEY_a, 0, false, InputAction::typing, false},
        {"Shift-Tab is typing", true, false, IBUS_KEY_ISO_Left_Tab, IBUS_SHIFT_MASK, false, InputAction::typing,
         false},
        {"Control-Right is typing", true, false, IBUS_KEY_Right, IBUS_CONTROL_MASK, false, InputAction::typing,
         false},
        {"a key without a code is typing", true, false, IBUS_KEY_eacute, 0, false, InputAction::typing, false},
        {"Esc without a ghost reaches the application", false, false, IBUS_KEY_Escape, 0, false,
         InputAction::typing, false},
        {"Esc after a dismissal brings it back", false, true, IBUS_KEY_Escape, 0, true, InputAction::forcePredict,
         false},
    };
    for (const auto& c : cases) {
        controller->setVisible(c.visible);
        controller->setCanToggleBack(c.toggleBack);
        actions.clear();
        bool releaseConsumed = false;
        EXPECT_EQ(client->press(c.keyval, c.state, &releaseConsumed), c.consumed) << c.name;
        // The application sees both halves of a key or neither.
        EXPECT_EQ(releaseConsumed, c.consumed) << c.name;
        loop.loop.runPending();
        EXPECT_EQ(actions, std::vector<InputAction>{c.action}) << c.name;
        EXPECT_EQ(controller->visible(), c.visibleAfter) << c.name;
    }
    // A lone modifier is no key-down: no action, and it does not hide the ghost.
    controller->setVisible(true);
    actions.clear();
    EXPECT_FALSE(client->press(IBUS_KEY_Shift_L));
    loop.loop.runPending();
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(controller->visible());
}

TEST_F(IBusEngineTest, AConsumedKeyHandedBackIsForwardedToItsClientOnce)
{
    ASSERT_NO_FATAL_FAILURE(openField());
    std::vector<KeyEvent> held;
    controller->onAction = [this, &held](InputAction a) {
        actions.push_back(a);
        if (const auto& key = controller->actionKey())
            held.push_back(*key);
    };
    controller->setVisible(true);
    ASSERT_TRUE(client->press(IBUS_KEY_Tab));
    loop.loop.runPending();
    ASSERT_EQ(actions, std::vector<InputAction>{InputAction::acceptWord});
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].keyCode, KeyCode::tab);

    client->events.clear();
    controller->handBack(held[0]);
    // A second hand-back of the same press finds nothing left to give.
    controller->handBack(held[0]);
    s_method->commit("!");
    ASSERT_TRUE(eventually([this] {
        return std::find(client->events.begin(), client->events.end(), "commit:!") != client->events.end();
    }));
    const auto forwards = std::count_if(client->events.begin(), client->events.end(),
                                        [](const std::string& e) { return e.starts_with("forward"); });
    EXPECT_EQ(forwards, 2) << "the press and its release, once";
    EXPECT_EQ(client->events[0], "forward:Tab");
    EXPECT_EQ(client->events[1], "forward-release:Tab");
    EXPECT_EQ(actions.size(), 1u) << "a key handed back is no new action";
    EXPECT_TRUE(desktop.events()->delivered().empty() ||
                std::none_of(desktop.events()->delivered().begin(), desktop.events()->delivered().end(),
                             [](const KeyEvent& e) { return e.keyCode == KeyCode::tab; }))
        << "the engine's client gets it, not the desktop's own key stream";
}

TEST_F(IBusEngineTest, AKeyTheDesktopsTapHeldBackIsDecidedThereOnce)
{
    ASSERT_NO_FATAL_FAILURE(openField());
    // The desktop's tap holds Tab back where the application keeps it from its input method: that
    // tap decides it, although the engine serves the field.
    auto heldTab = [this] {
        KeyEvent key;
        key.keyCode = KeyCode::tab;
        key.unicode = u"\t";
        key.heldBack = true;
        for (const EventType type : {EventType::keyDown, EventType::keyUp}) {
            key.type = type;
            desktop.events()->post(TapLocation::hid, key);
        }
        EXPECT_TRUE(desktop.waitForEvents());
        loop.loop.runPending();
    };
    auto tabsDelivered = [this] {
        const auto& delivered = desktop.events()->delivered();
        return std::count_if(delivered.begin(), delivered.end(), [](const KeyEvent& e) {
            return e.type == EventType::keyDown && e.keyCode == KeyCode::tab;
        });
    };
    controller->setVisible(true);
    heldTab();
    EXPECT_EQ(actions, std::vector<InputAction>{InputAction::acceptWord});
    EXPECT_EQ(tabsDelivered(), 0) << "swallowed";

    // Passed as typing, the key may still reach the engine (an application that hands Tab to its
    // input method after all): it passes there undecided, once.
    controller->setVisible(false);
    actions.clear();
    heldTab();
    EXPECT_EQ(actions, std::vector<InputAction>{InputAction::typing});
    EXPECT_EQ(tabsDelivered(), 1);
    controller->setVisible(true);
    EXPECT_FALSE(client->press(IBUS_KEY_Tab)) << "decided already, as typing";
    loop.loop.runPending();
    EXPECT_EQ(actions, std::vector<InputAction>{InputAction::typing}) << "decided twice";
    // The next Tab that comes through the engine alone is the engine's to decide.
    EXPECT_TRUE(client->press(IBUS_KEY_Tab));
    loop.loop.runPending();
    EXPECT_EQ(actions, (std::vector<InputAction>{InputAction::typing, InputAction::acceptWord}));
}

TEST_F(IBusEngineTest, AHeldKeyHandedBackGoesBackTheWayItCame)
{
    // A Tab the engine consumed in another field, and never handed back.
    ASSERT_NO_FATAL_FAILURE(openField());
    controller->setVisible(true);
    ASSERT_TRUE(client->press(IBUS_KEY_Tab));
    loop.loop.runPending();
    ASSERT_NO_FATAL_FAILURE(openField());

    // Held by the desktop's tap in this one, and refused: it reaches this field.
    std::optional<KeyEvent> held;
    controller->onAction = [this, &held](InputAction a) {
        actions.push_back(a);
        if (const auto& key = controller->actionKey())
            held = key;
    };
    controller->setVisible(true);
    KeyEvent tab;
    tab.keyCode = KeyCode::tab;
    tab.unicode = u"\t";
    tab.heldBack = true;
    for (const EventType type : {EventType::keyDown, EventType::keyUp}) {
        tab.type = type;
        desktop.events()->post(TapLocation::hid, tab);
    }
    ASSERT_TRUE(desktop.waitForEvents());
    loop.loop.runPending();
    ASSERT_TRUE(held && held->heldBack);
    client->events.clear();
    controller->handBack(*held);
    ASSERT_TRUE(desktop.waitForEvents());
    loop.loop.runPending();
    s_method->commit("!");
    ASSERT_TRUE(eventually([this] {
        return std::find(client->events.begin(), client->events.end(), "commit:!") != client->events.end();
    }));
    // The simulated desktop hands nothing back itself: the key is typed into the field, as text.
    EXPECT_EQ(client->events, (std::vector<std::string>{"commit:\t", "commit:!"}));
}

TEST_F(IBusEngineTest, TheTapStandsAsideWhileTheEngineHasTheFocus)
{
    ASSERT_NO_FATAL_FAILURE(openField());
    // Selecting the engine may move it through IBus's own parking place first: what counts is
    // where it ends, told once per change.
    ASSERT_FALSE(standAside().empty());
    EXPECT_TRUE(standAside().back());
    controller->setVisible(true);
    EXPECT_TRUE(simulatedKeyPassed(KeyCode::tab)) << "the tap must leave the engine's keys alone";
    loop.loop.runPending();
    EXPECT_TRUE(actions.empty()) << "a key seen by both must be decided once";
    EXPECT_TRUE(controller->visible());

    client->focusOut();
    ASSERT_TRUE(eventually([] { return !s_method->focused(); }));
    const auto changes = standAside();
    EXPECT_FALSE(changes.back());
    EXPECT_EQ(std::adjacent_find(changes.begin(), changes.end()), changes.end()) << "a change told twice";
    EXPECT_FALSE(simulatedKeyPassed(KeyCode::tab));
    loop.loop.runPending();
    EXPECT_EQ(actions, std::vector<InputAction>{InputAction::acceptWord});
}

TEST_F(IBusEngineTest, AFieldServedOnlyOnceItsKeysComeThroughTheEngine)
{
    ASSERT_NO_FATAL_FAILURE(openField(IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, "test", false));
    client->setSurroundingText("See you", 7);
    ASSERT_TRUE(eventually([] { return s_method->field().leftText == "See you"; }));
    // The focus alone: the desktop's tap keeps the keys, and no ghost goes into the field.
    EXPECT_FALSE(s_method->focused());
    EXPECT_TRUE(standAside().empty() || !standAside().back());
    controller->setVisible(true);
    EXPECT_FALSE(simulatedKeyPassed(KeyCode::tab)) << "the tap must still decide the field's keys";
    loop.loop.runPending();
    EXPECT_EQ(actions, std::vector<InputAction>{InputAction::acceptWord});
    s_method->showGhost(" tomorrow");
    s_method->commit("!");
    expectNoGhostBeforeTheFence("not served");

    // The field's first key through the engine was the tap's to decide; the engine decides the next.
    actions.clear();
    controller->setVisible(true);
    EXPECT_FALSE(client->press(IBUS_KEY_Tab));
    ASSERT_TRUE(eventually([this] { return s_method->focused() && !standAside().empty() && standAside().back(); }));
    loop.loop.runPending();
    EXPECT_TRUE(actions.empty()) << "decided twice";
    EXPECT_TRUE(client->press(IBUS_KEY_Tab));
    loop.loop.runPending();
    EXPECT_EQ(actions, std::vector<InputAction>{InputAction::acceptWord});

    // Served from then on, also after the focus went away and came back.
    client->focusOut();
    ASSERT_TRUE(eventually([] { return !s_method->focused(); }));
    client->focusIn();
    EXPECT_TRUE(eventually([] { return s_method->focused(); }));
}

TEST_F(IBusEngineTest, TheTextAroundTheCaretComesFromTheField)
{
    ASSERT_NO_FATAL_FAILURE(openField());
    const std::string longTail(100, 'x');
    struct Case {
        const char* name;
        std::string text;
        unsigned cursor;
        InputField expected;
    };
    const Case cases[] = {
        {"caret inside a word", "Hello world", 9, {"Hello wor", "ld", false, "test"}},
        {"caret at the end", "See you", 7, {"See you", "", false, "test"}},
        {"caret at the start", "abc", 0, {"", "abc", false, "test"}},
        {"offsets count characters", "Gr\u00FC\u00DFe \u2615 und", 7, {"Gr\u00FC\u00DFe \u2615", " und", false, "test"}},
        {"text after the caret is capped", "Dear " + longTail, 5, {"Dear ", std::string(80, 'x'), false, "test"}},
        {"a caret past the end is clamped", "ok", 9, {"ok", "", false, "test"}},
    };
    for (const auto& c : cases) {
        client->setSurroundingText(c.text, c.cursor);
        EXPECT_TRUE(eventually([&c] { return s_method->field() == c.expected; }))
            << c.name << ": got \"" << s_method->field().leftText << "\" | \"" << s_method->field().rightText << "\"";
    }
}

TEST_F(IBusEngineTest, SecureFieldsGetNothing)
{
    struct Case {
        const char* name;
        unsigned purpose;
        unsigned hints;
        const char* text;
    };
    const Case cases[] = {
        {"password input", IBUS_INPUT_PURPOSE_PASSWORD, IBUS_INPUT_HINT_NONE, "hunter2"},
        {"PIN input", IBUS_INPUT_PURPOSE_PIN, IBUS_INPUT_HINT_NONE, "1234"},
        {"private field", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_PRIVATE, "Dear Ann"},
        {"masked text without a purpose", IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE,
         "\u25CF\u25CF\u25CF\u25CF"},
    };
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(openField(c.purpose, c.hints));
        client->setSurroundingText(c.text, 3);
        ASSERT_TRUE(eventually([] { return s_method->field().secure; })) << c.name;
        EXPECT_EQ(s_method->field(), (InputField{"", "", true, "test"})) << c.name;
        s_method->showGhost(" world");
        s_method->commit("!");
        expectNoGhostBeforeTheFence(c.name);
    }
}

TEST_F(IBusEngineTest, TheGhostIsGreyPreeditAndAcceptanceCommitsBeforeClearingIt)
{
    ASSERT_NO_FATAL_FAILURE(openField());
    client->setSurroundingText("See you", 7);
    s_method->showGhost(" tomorrow \u2615");
    ASSERT_TRUE(eventually([this] { return client->preedit.visible; }));
    EXPECT_EQ(client->preedit.text, " tomorrow \u2615");
    EXPECT_EQ(client->preedit.cursor, 0u) << "the caret stays before the ghost";
    using Foreground = std::tuple<unsigned, unsigned, unsigned>;
    EXPECT_EQ(client->preedit.foregrounds, std::vector<Foreground>{Foreground(IBusInputMethod::ghostColour, 0, 11)});

    client->events.clear();
    s_method->commit(" tomorrow ");
    ASSERT_TRUE(eventually([this] { return client->events.size() >= 2; }));
    EXPECT_EQ(client->events, (std::vector<std::string>{"commit: tomorrow ", "preedit:"}));

    // Dismissal clears the preedit and commits nothing.
    s_method->showGhost(" again");
    ASSERT_TRUE(eventually([this] { return client->preedit.visible; }));
    client->events.clear();
    s_method->hideGhost();
    ASSERT_TRUE(eventually([this] { return !client->events.empty(); }));
    EXPECT_EQ(client->events, std::vector<std::string>{"preedit:"});
    EXPECT_FALSE(client->preedit.visible);
}

TEST_F(IBusEngineTest, APassedKeyTakesTheGhostAwayBeforeTheApplicationHasIt)
{
    ASSERT_NO_FATAL_FAILURE(openField());
    client->setSurroundingText("See you", 7);
    s_method->showGhost(" tomorrow");
    ASSERT_TRUE(eventually([this] { return client->preedit.visible; }));
    controller->setVisible(true);
    client->events.clear();
    // Nothing asks the engine to hide the ghost here: its answer to the key does, first.
    EXPECT_FALSE(client->press(IBUS_KEY_Return));
    s_method->commit("!");
    ASSERT_TRUE(eventually([this] {
        return std::find(client->events.begin(), client->events.end(), "commit:!") != client->events.end();
    }));
    EXPECT_EQ(client->events, (std::vector<std::string>{"preedit:", "commit:!"}));
    EXPECT_FALSE(client->preedit.visible);
    EXPECT_EQ(s_method->ghostText(), "");

    // A key the engine consumes leaves the ghost to the acceptance, which commits before clearing.
    s_method->showGhost(" tomorrow");
    ASSERT_TRUE(eventually([this] { return client->preedit.visible; }));
    controller->setVisible(true);
    client->events.clear();
    EXPECT_TRUE(client->press(IBUS_KEY_Tab));
    s_method->commit(" tomorrow");
    ASSERT_TRUE(eventually([this] { return client->events.size() >= 2; }));
    EXPECT_EQ(client->events, (std::vector<std::string>{"commit: tomorrow", "preedit:"}));
}

TEST_F(IBusEngineTest, TextThisProgramTypesGoesInThroughTheEngine)
{
    auto typed = [](const std::u16string& text, EventType type, std::uint64_t flags) {
        KeyEvent event;
        event.type = type;
        event.keyCode = KeyCode::a;
        event.flags = flags;
        event.unicode = text;
        event.sourceUserData = 0x5645;
        return event;
    };
    ASSERT_NO_FATAL_FAILURE(openField());
    const std::size_t before = desktop.events()->delivered().size();
    auto& events = *platform->events;
    events.post(TapLocation::hid, typed(u"caf\u00E9 \U0001F600", EventType::keyDown, 0));
    events.post(TapLocation::hid, typed(u"caf\u00E9 \U0001F600", EventType::keyUp, 0));
    ASSERT_TRUE(eventually([this] { return !client->events.empty(); }));
    EXPECT_EQ(client->events, std::vector<std::string>{"commit:caf\u00E9 \U0001F600"});
    // The paste shortcut is a shortcut, not text: the application gets it.
    events.post(TapLocation::hid, typed(u"v", EventType::keyDown, EventFlags::command));
    EXPECT_TRUE(desktop.waitForEvents());
    EXPECT_EQ(desktop.events()->delivered().size(), before + 1);

    // Without the engine's focus the keystrokes are typed as before.
    client->focusOut();
    ASSERT_TRUE(eventually([] { return !s_method->focused(); }));
    events.post(TapLocation::hid, typed(u"x", EventType::keyDown, 0));
    EXPECT_TRUE(desktop.waitForEvents());
    EXPECT_EQ(desktop.events()->delivered().size(), before + 2);
}

// The coordinator's ghost panel, as the running program wires it: while the engine serves the
// field the ghost is its preedit, and an acceptance (hide, then insert, in one turn of the main
// loop) commits before the preedit is cleared.
TEST_F(IBusEngineTest, TheGhostPanelIsThePreeditWhileTheEngineServesTheField)
{
    auto windows = ibus::makeIBusWindowSystem(platform->windows, s_method);
    auto panel = windows->makeOverlayPanel();
    OverlayLayout layout;
    layout.text = " tomorrow";
    const Rect frame(200, 300, 80, 20);

    // No field served: the panel of the desktop draws it.
    ASSERT_FALSE(s_method->focused());
    auto simWindows = std::dynamic_pointer_cast<sim::SimWindowSystem>(platform->windows);
    ASSERT_TRUE(simWindows);
    ASSERT_EQ(simWindows->overlayPanels().size(), 1u);
    const auto inner = simWindows->overlayPanels().front();
    panel->present(layout, frame, OverlayTransition::fadeIn);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(inner->isVisible());
    panel->orderOut();
    loop.loop.runPending();
    EXPECT_FALSE(panel->isVisible());

    ASSERT_NO_FATAL_FAILURE(openField());
    client->setSurroundingText("Thanks for", 10);
    ASSERT_TRUE(eventually([] { return s_method->field().leftText == "Thanks for"; }))
        << "\"" << s_method->field().leftText << "\" secure " << s_method->field().secure;
    panel->present(layout, frame, OverlayTransition::fadeIn);
    ASSERT_TRUE(eventually([this] { return client->preedit.visible; }));
    EXPECT_EQ(client->events, std::vector<std::string>{"preedit: tomorrow"});
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(inner->isVisible()) << "one ghost, not two";
    EXPECT_EQ(panel->frame(), frame);

    // Acceptance: hidden, then the text this program types, in the same turn.
    client->events.clear();
    panel->orderOut();
    KeyEvent typed;
    typed.keyCode = KeyCode::a;
    typed.unicode = u" tomorrow";
    typed.sourceUserData = 0x5645;
    platform->events->post(TapLocation::hid, typed);
    loop.loop.runPending();
    ASSERT_TRUE(eventually([this] { return client->events.size() >= 2; }));
    s_method->commit("."); // a fence: nothing more was sent before it
    ASSERT_TRUE(eventually([this] { return client->events.size() >= 3; }));
    EXPECT_EQ(client->events, (std::vector<std::string>{"commit: tomorrow", "preedit:", "commit:."}));
    EXPECT_FALSE(panel->isVisible());

    // Dismissal: hidden with nothing inserted, the preedit is cleared at the next turn.
    panel->present(layout, frame, OverlayTransition::jump);
    ASSERT_TRUE(eventually([this] { return client->preedit.visible; }));
    client->events.clear();
    panel->orderOut();
    loop.loop.runPending();
    ASSERT_TRUE(eventually([this] { return !client->events.empty(); }));
    EXPECT_EQ(client->events, std::vector<std::string>{"preedit:"});
}

TEST_F(IBusEngineTest, TheGhostPanelShowsNothingInASecureField)
{
    auto windows = ibus::makeIBusWindowSystem(platform->windows, s_method);
    auto panel = windows->makeOverlayPanel();
    OverlayLayout layout;
    layout.text = "secret";
    ASSERT_NO_FATAL_FAILURE(openField(IBUS_INPUT_PURPOSE_PASSWORD));
    ASSERT_TRUE(eventually([] { return s_method->field().secure; }));
    panel->present(layout, Rect(200, 300, 80, 20), OverlayTransition::fadeIn);
    EXPECT_FALSE(panel->isVisible());
    s_method->commit("!");
    expectNoGhostBeforeTheFence("password");
}

TEST_F(IBusEngineTest, TheFieldReadAfterAPassedKeyHasWhatTheKeyTyped)
{
    // GTK sends the text before each key, not after it: the engine adds what a key it let through
    // types, until the client's next text replaces it.
    ASSERT_NO_FATAL_FAILURE(openField());
    // A client that told no text (a browser, before it tells the purpose of the input it moved
    // to): its keys are no text of any field's.
    controller->setVisible(false);
    EXPECT_FALSE(client->press(IBUS_KEY_q));
    EXPECT_EQ(s_method->field(), (InputField{"", "", false, "test"}));

    struct Case {
        const char* name;
        std::string text;
        unsigned cursor;
        unsigned keyval;
        unsigned state;
        InputField expected;
    };
    const Case cases[] = {
        {"a letter", "See you", 7, IBUS_KEY_t, 0, {"See yout", "", false, "test"}},
        {"a shifted letter", "See you", 7, IBUS_KEY_T, IBUS_SHIFT_MASK, {"See youT", "", false, "test"}},
        {"inside a word", "Hello world", 5, IBUS_KEY_comma, 0, {"Hello,", " world", false, "test"}},
        {"a character beyond ASCII", "caf", 3, IBUS_KEY_eacute, 0, {"caf\u00E9", "", false, "test"}},
        {"BackSpace takes a character", "Gr\u00FC\u00DF", 4, IBUS_KEY_BackSpace, 0, {"Gr\u00FC", "", false, "test"}},
        {"BackSpace at the start", "abc", 0, IBUS_KEY_BackSpace, 0, {"", "abc", false, "test"}},
        {"Return breaks the line", "Dear Ann,", 9, IBUS_KEY_Return, 0, {"Dear Ann,\n", "", false, "test"}},
        {"a shortcut types nothing", "See you", 7, IBUS_KEY_a, IBUS_CONTROL_MASK, {"See you", "", false, "test"}},
        {"an arrow types nothing", "See you", 7, IBUS_KEY_Left, 0, {"See you", "", false, "test"}},
    };
    for (const auto& c : cases) {
        // The client sends a text only when it differs from the one it sent last.
        client->setSurroundingText("", 0);
        client->setSurroundingText(c.text, c.cursor);
        ASSERT_TRUE(eventually([&c] { return s_method->field().leftText + s_method->field().rightText == c.text; }))
            << c.name;
        controller->setVisible(false);
        EXPECT_FALSE(client->press(c.keyval, c.state)) << c.name;
        EXPECT_TRUE(eventually([&c] { return s_method->field() == c.expected; }))
            << c.name << ": got \"" << s_method->field().leftText << "\" | \"" << s_method->field().rightText << "\"";
    }
    // A key the engine takes (Tab while a ghost shows) types nothing.
    client->setSurroundingText("", 0);
    client->setSurroundingText("See you", 7);
    ASSERT_TRUE(eventually([] { return s_method->field().leftText == "See you"; }));
    controller->setVisible(true);
    // The press returns once the engine answered for it.
    EXPECT_TRUE(client->press(IBUS_KEY_Tab));
    EXPECT_EQ(s_method->field().leftText, "See you");
}

TEST_F(IBusEngineTest, AFieldWhoseClientStopsTellingItsTextIsNotReadStale)
{
    // A browser that failed to answer one request for the text around the caret clears that
    // capability for good: its field goes on changing (keys the engine passes, clicks, keys the
    // browser drops) while the engine is told nothing more of it.
    ASSERT_NO_FATAL_FAILURE(openField());
    client->setSurroundingText("It was", 6);
    ASSERT_TRUE(eventually([] { return s_method->field().leftText == "It was"; }));
    controller->setVisible(false);
    EXPECT_FALSE(client->press(IBUS_KEY_space));
    ASSERT_TRUE(eventually([] { return s_method->field().leftText == "It was "; }));

    client->setCapabilities(InputContextClient::initialCapabilities & ~IBUS_CAP_SURROUNDING_TEXT);
    EXPECT_TRUE(eventually([] { return s_method->field() == InputField{"", "", false, "test"}; }))
        << "the engine still reads \"" << s_method->field().leftText << "\"";
    // The keys passed after it (each answered before press() returns) are no text of the field's either.
    for (const unsigned keyval : {IBUS_KEY_a, IBUS_KEY_space})
        EXPECT_FALSE(client->press(keyval));
    EXPECT_EQ(s_method->field(), (InputField{"", "", false, "test"}));

    // A client that takes the capability up again is read again.
    client->setCapabilities(InputContextClient::initialCapabilities);
    client->setSurroundingText("It was a", 8);
    EXPECT_TRUE(eventually([] { return s_method->field().leftText == "It was a"; }));
}

TEST_F(IBusEngineTest, ATextToldLateKeepsTheKeysStillOnTheirWay)
{
    // A browser answers each key at once and applies it later: the text it sends before a key can
    // lack keys the engine already let through. Read as the field, it would take back the typed
    // word and turn the ghost stale.
    ASSERT_NO_FATAL_FAILURE(openField());
    // The daemon hands the engine a client's calls in order, and a key is answered before press()
    // returns: after a lone modifier, the engine has had every text told before it.
    auto fence = [this] { return !client->press(IBUS_KEY_Shift_L); };
    client->setSurroundingText("It", 2);
    ASSERT_TRUE(eventually([] { return s_method->field().leftText == "It"; }));
    controller->setVisible(false);
    for (const unsigned keyval : {IBUS_KEY_space, IBUS_KEY_w, IBUS_KEY_a})
        EXPECT_FALSE(client->press(keyval));
    ASSERT_TRUE(eventually([] { return s_method->field().leftText == "It wa"; }));

    // The field before the last two keys, then before the last one, told late.
    client->setSurroundingText("It ", 3);
    client->setSurroundingText("It w", 4);
    ASSERT_TRUE(fence());
    EXPECT_EQ(s_method->field().leftText, "It wa");

    // A text the field never had on the way is the field's (the browser dropped a key).
    EXPECT_FALSE(client->press(IBUS_KEY_s));
    client->setSurroundingText("It ws", 5);
    ASSERT_TRUE(fence());
    EXPECT_EQ(s_method->field().leftText, "It ws");

    // After a key whose effect no text tells (an arrow moves the caret), the client's text is taken
    // whatever it was before.
    EXPECT_FALSE(client->press(IBUS_KEY_t));
    EXPECT_FALSE(client->press(IBUS_KEY_Left));
    client->setSurroundingText("It wst", 5);
    EXPECT_TRUE(eventually([] { return s_method->field() == InputField{"It ws", "t", false, "test"}; }))
        << "the engine reads \"" << s_method->field().leftText << "\" | \"" << s_method->field().rightText << "\"";
}

TEST_F(IBusEngineTest, TheClientsNameAndCaretReachTheEngine)
{
    struct Case {
        const char* name;
        bool drawsPreeditColour;
    };
    for (const auto& c : {Case{"gtk3-im:gedit", true}, Case{"QIBusInputContext", false}}) {
        ASSERT_NO_FATAL_FAILURE(openField(IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, c.name));
        client->setSurroundingText("Hi", 2);
        client->setCursorLocation(401, 95, 0, 18);
        EXPECT_TRUE(eventually([&c] { return s_method->field().client == c.name; }))
            << c.name << ": got \"" << s_method->field().client << "\"";
        EXPECT_EQ(s_method->field().drawsPreeditColour(), c.drawsPreeditColour) << c.name;
        EXPECT_TRUE(eventually([] { return s_method->cursorRect() == Rect(401, 95, 0, 18); })) << c.name;
    }
    // A field that leaves takes its caret with it.
    client->focusOut();
    EXPECT_TRUE(eventually([] { return !s_method->focused() && !s_method->cursorRect(); }));
}

// Qt draws a preedit in the text's own colour: its ghost is the desktop's panel, at the caret the
// client tells, centred on that line; where the client tells a caret that cannot be right, where
// the desktop placed it.
TEST_F(IBusEngineTest, AQtClientGetsThePanelAtTheCaretItTells)
{
    const Rect screen(0, 0, 1000, 800);
    auto windows = ibus::makeIBusWindowSystem(platform->windows, s_method, [screen] { return screen; });
    auto panel = windows->makeOverlayPanel();
    auto simWindows = std::dynamic_pointer_cast<sim::SimWindowSystem>(platform->windows);
    ASSERT_TRUE(simWindows);
    const auto inner = simWindows->overlayPanels().back();
    OverlayLayout layout;
    layout.text = " tomorrow";
    const Rect placedByTheDesktop(200, 300, 80, 20);

    ASSERT_NO_FATAL_FAILURE(
        openField(IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, std::string(InputField::qtClient)));
    client->setSurroundingText("See you", 7);
    struct Case {
        const char* name;
        Rect told;
        Rect frame;
    };
    const Case cases[] = {
        // The caret's line runs from 200 to 218 from the top: its middle is 800 - 209 = 591 from the bottom.
        {"a caret that can be right", Rect(555, 200, 1, 18), Rect(555, 591 - 10, 80, 20)},
        {"a window-sized caret", Rect(126, 128, 50, 320), placedByTheDesktop},
        {"no caret at all", Rect(0, 0, 0, 0), placedByTheDesktop},
    };
    for (const auto& c : cases) {
        client->setCursorLocation(static_cast<int>(c.told.minX()), static_cast<int>(c.told.minY()),
                                  static_cast<int>(c.told.width()), static_cast<int>(c.told.height()));
        ASSERT_TRUE(eventually([&c] { return s_method->cursorRect() == c.told && !s_method->field().drawsPreeditColour(); }))
            << c.name;
        panel->present(layout, placedByTheDesktop, OverlayTransition::fadeIn);
        EXPECT_TRUE(inner->isVisible()) << c.name;
        EXPECT_EQ(inner->frame(), c.frame) << c.name;
        panel->orderOut();
        loop.loop.runPending();
        EXPECT_FALSE(inner->isVisible()) << c.name;
    }
    s_method->commit("!");
    expectNoGhostBeforeTheFence("no preedit for Qt");
}

// Which client gets its ghost where: a desktop with a ghost window of its own draws Qt's and a
// browser's there; a desktop without one (Wayland) gives every client the preedit, as a black ghost
// beats none. While the preedit shows in an application that keeps Tab from its input method, the
// desktop is asked to hold Tab back itself.
TEST_F(IBusEngineTest, AClientsGhostIsThePreeditUnlessTheDesktopsWindowDrawsItBetter)
{
    auto simWindows = std::dynamic_pointer_cast<sim::SimWindowSystem>(platform->windows);
    ASSERT_TRUE(simWindows);
    OverlayLayout layout;
    layout.text = " tomorrow";
    struct Case {
        const char* client;
        bool ghostWindow;
        bool preedit; // otherwise the desktop's panel
        bool holdsTab = false;
    };
    const std::string qt(InputField::qtClient);
    const Case cases[] = {
        {"gtk3-im:gedit", true, true},
        {"gtk3-im:gedit", false, true},
        {qt.c_str(), true, false},
        {qt.c_str(), false, true},
        // A browser commits a preedit itself when it resets the input method.
        {"gtk3-im:firefox-esr", true, false},
        {"gtk3-im:firefox-esr", false, true},
        {"gtk3-im:chromium", true, false},
        // GNOME Text Editor indents with Tab before its input method sees the key.
        {"gtk4-im:gnome-text-editor", true, true, true},
        {"gtk4-im:veln_test_editor_gtk4", true, true, false},
    };
    for (const auto& c : cases) {
        const std::string name = std::string(c.client) + (c.ghostWindow ? " with" : " without") + " a ghost window";
        std::vector<bool> tabHeld;
        auto windows = ibus::makeIBusWindowSystem(platform->windows, s_method, {}, c.ghostWindow,
                                                  [&tabHeld](bool held) { tabHeld.push_back(held); });
        auto panel = windows->makeOverlayPanel();
        const auto inner = simWindows->overlayPanels().back();
        ASSERT_NO_FATAL_FAILURE(openField(IBUS_INPUT_PURPOSE_FREE_FORM, IBUS_INPUT_HINT_NONE, c.client)) << name;
        client->setSurroundingText("See you", 7);
        ASSERT_TRUE(eventually([&c] { return s_method->field().client == c.client; })) << name;
        panel->present(layout, Rect(200, 300, 80, 20), OverlayTransition::fadeIn);
        EXPECT_TRUE(panel->isVisible()) << name;
        EXPECT_EQ(inner->isVisible(), !c.preedit) << name;
        EXPECT_EQ(tabHeld, c.holdsTab ? std::vector<bool>{true} : std::vector<bool>{}) << name;
        s_method->commit("!"); // a fence: a preedit sent before it has arrived
        ASSERT_TRUE(eventually([this] {
            return std::find(client->events.begin(), client->events.end(), "commit:!") != client->events.end();
        })) << name;
        const bool preeditSent = std::find(client->events.begin(), client->events.end(), "preedit: tomorrow") !=
                                 client->events.end();
        EXPECT_EQ(preeditSent, c.preedit) << name;
        panel->orderOut();
        loop.loop.runPending();
        EXPECT_EQ(tabHeld, c.holdsTab ? (std::vector<bool>{true, false}) : std::vector<bool>{}) << name;
    }
}

// The desktop's accessibility with the engine's field as a second source: where the bus reads no
// text in the field the engine serves, the focused element is that field, read from the engine.
TEST_F(IBusEngineTest, TheFieldTheEngineServesIsReadWhereTheBusReadsNoText)
{
    const Rect screen(0, 0, 1000, 800);
    auto accessibility = ibus::makeIBusAccessibility(platform->accessibility, s_method, platform->workspace,
                                                     [screen] { return screen; });
    auto focused = [&] {
        return accessibility->copyAttribute(accessibility->systemWide(), "AXFocusedUIElement").value.asElement();
    };
    auto attribute = [&](const AXElement& e, const char* name) { return accessibility->copyAttribute(e, name); };
    int valueChanges = 0;
    auto observer = accessibility->createObserver(pid, [&](const AXElement&, const std::string& notification) {
        valueChanges += notification == "AXValueChanged";
    });
    ASSERT_TRUE(observer);
    observer->addNotification(accessibility->application(pid), "AXValueChanged");

    // No field served: the bus's own element, whatever it holds.
    desktop.setFieldText(field, "");
    EXPECT_EQ(focused(), std::static_pointer_cast<AXElementObject>(field));

    // The bus reads text in the field: its element, with more of the text than the engine has.
    ASSERT_NO_FATAL_FAILURE(openField());
    client->setSurroundingText("paragraph", 9);
    ASSERT_TRUE(eventually([] { return s_method->field().leftText == "paragraph"; }));
    desktop.setFieldText(field, "A whole document, its last paragraph");
    EXPECT_EQ(focused(), std::static_pointer_cast<AXElementObject>(field));

    // The bus reads nothing there (a toolkit without its bridge): the engine's field.
    desktop.setFieldText(field, "");
    client->setCursorLocation(401, 95, 0, 18);
    ASSERT_TRUE(eventually([] { return s_method->cursorRect() == Rect(401, 95, 0, 18); }));
    const AXElement served = focused();
    ASSERT_TRUE(served);
    EXPECT_NE(served, std::static_pointer_cast<AXElementObject>(field));
    EXPECT_EQ(attribute(served, "AXRole").value.asString(), "AXTextArea");
    EXPECT_EQ(attribute(served, "AXValue").value.asString(), "paragraph");
    EXPECT_EQ(attribute(served, "AXSelectedTextRange").value.asRange(), (AXRange{9, 0}));
    EXPECT_EQ(accessibility->pid(served), pid);
    EXPECT_EQ(accessibility->copyParameterizedAttribute(served, "AXBoundsForRange", AXValue(AXRange{8, 1})).value.asRect(),
              Rect(401, 95, 0, 18));
    EXPECT_EQ(focused(), served) << "one element while the focus stays";

    // Each new text of the field is a value change, heard on main.
    const int before = valueChanges;
    client->setSurroundingText("paragraph two", 13);
    ASSERT_TRUE(eventually([] { return s_method->field().leftText == "paragraph two"; }));
    loop.loop.runPending();
    EXPECT_GT(valueChanges, before);
    EXPECT_EQ(attribute(served, "AXValue").value.asString(), "paragraph two");

    // A caret that cannot be right places nothing.
    client->setCursorLocation(126, 128, 50, 320);
    ASSERT_TRUE(eventually([] { return s_method->cursorRect() == Rect(126, 128, 50, 320); }));
    EXPECT_FALSE(accessibility->copyParameterizedAttribute(served, "AXBoundsForRange", AXValue(AXRange{12, 1})).ok());

    // A password field on the bus is the bus's, whatever the engine holds (a browser tells the
    // engine the field's purpose late, after keys typed there were read as the field before it).
    field->subrole = "AXSecureTextField";
    EXPECT_EQ(focused(), std::static_pointer_cast<AXElementObject>(field));
    field->subrole.clear();
    EXPECT_EQ(focused(), served);

    // Text put into the served field goes in through the engine, not the bus.
    EXPECT_NE(accessibility->setAttribute(field, "AXSelectedText", AXValue(std::string("x"))), AXError::success);
    EXPECT_EQ(desktop.fieldText(field), "");

    // A secure field: an element that shows no text at all.
    ASSERT_NO_FATAL_FAILURE(openField(IBUS_INPUT_PURPOSE_PASSWORD));
    client->setSurroundingText("hunter2", 7);
    ASSERT_TRUE(eventually([] { return s_method->field().secure; }));
    desktop.setFieldText(field, "hunter2");
    const AXElement secret = focused();
    EXPECT_NE(secret, std::static_pointer_cast<AXElementObject>(field)) << "the bus does not know it is a password";
    EXPECT_EQ(attribute(secret, "AXSubrole").value.asString(), "AXSecureTextField");
    EXPECT_FALSE(attribute(secret, "AXValue").ok());
    EXPECT_FALSE(attribute(served, "AXValue").ok()) << "an element of a field that lost the focus";

    // Gone from the field: the bus's element again, and its text can be written.
    client->focusOut();
    ASSERT_TRUE(eventually([] { return !s_method->focused(); }));
    EXPECT_EQ(focused(), std::static_pointer_cast<AXElementObject>(field));
    EXPECT_EQ(accessibility->setAttribute(field, "AXSelectedText", AXValue(std::string("x"))), AXError::success);
}

// An application slow to start comes to the front before it is on the bus, and is observed through
// the engine alone: once it is there, its own text changes are heard as well. Without them, a reading
// taken before it applied the last keys typed (a busy machine) would stand, and no ghost would come.
TEST_F(IBusEngineTest, AnApplicationObservedBeforeItJoinsTheBusIsHeardThereOnceItHasJoined)
{
    auto& bus = *platform->desktop->simAccessibility();
    bus.failObserverCreation(true);
    auto accessibility = ibus::makeIBusAccessibility(platform->accessibility, s_method, platform->workspace,
                                                     [] { return Rect(0, 0, 1000, 800); });
    int fieldChanges = 0;
    auto observer = accessibility->createObserver(pid, [&](const AXElement& element, const std::string& notification) {
        fieldChanges += element == std::static_pointer_cast<AXElementObject>(field) && notification == "AXValueChanged";
    });
    ASSERT_TRUE(observer) << "the engine still serves the process";
    EXPECT_EQ(observer->addNotification(accessibility->application(pid), "AXValueChanged"), AXError::success);
    bus.failObserverCreation(false);

    // It has joined; the keys typed so far came through the engine.
    ASSERT_NO_FATAL_FAILURE(openField());
    client->setSurroundingText("It w", 4);
    ASSERT_TRUE(eventually([] { return s_method->field().leftText == "It w"; }));
    loop.loop.runPending();
    // It applies the rest of the keys late, with no key after them.
    desktop.setFieldText(field, "It was a");
    loop.loop.runPending();
    EXPECT_EQ(fieldChanges, 1) << "the application's own change is heard";
}

// A browser carries its accessibility bridge: a page's field is read there even while the bus shows
// it empty (the bridge lags behind fast typing), not from the engine, whose text around the caret
// from the browser lags further. Reading one and then the other would change the field under a
// ghost painted for it, and the Tab pressed for that ghost would be refused.
TEST_F(IBusEngineTest, APagesFieldIsReadOnTheBusWhileItsTextThereLags)
{
    const Rect screen(0, 0, 1000, 800);
    auto accessibility = ibus::makeIBusAccessibility(platform->accessibility, s_method, platform->workspace,
                                                     [screen] { return screen; });
    auto focused = [&] {
        return accessibility->copyAttribute(accessibility->systemWide(), "AXFocusedUIElement").value.asElement();
    };
    const auto page = desktop.addWebArea(window, Rect(110, 130, 560, 300), "https://example.com/notes", "");
    // A text field of the page, as the browser's bridge shows its text area.
    const auto pageField = desktop.addTextField(page, Rect(120, 140, 400, 60));
    bringToFront(pid, pageField);
    loop.loop.runPending();
    ASSERT_NO_FATAL_FAILURE(openField());
    client->setSurroundingText("It was", 6);
    ASSERT_TRUE(eventually([] { return s_method->field().leftText == "It was"; }));
    ASSERT_EQ(accessibility->copyAttribute(pageField, "AXNumberOfCharacters").value.asInteger(), 0);
    EXPECT_EQ(focused(), std::static_pointer_cast<AXElementObject>(pageField));
}

// A browser keeps the preedit in its field's value: the ghost is read as no text of the field's.
TEST_F(IBusEngineTest, TheGhostInAFieldsValueIsNoTextOfIt)
{
    auto accessibility = ibus::makeIBusAccessibility(platform->accessibility, s_method, platform->workspace,
                                                     [] { return Rect(0, 0, 1000, 800); });
    ASSERT_NO_FATAL_FAILURE(openField());
    client->setSurroundingText("It was a", 8);
    s_method->showGhost(" great day");
    ASSERT_TRUE(eventually([this] { return client->preedit.visible; }));
    struct Case {
        const char* name;
        std::string value;
        std::int64_t caret;
        std::string read;
    };
    const Case cases[] = {
        {"the ghost at the caret", "It was a great day", 8, "It was a"},
        {"the ghost before text after the caret", "It was a great day. Bye", 8, "It was a. Bye"},
        {"no ghost in the value", "It was a", 8, "It was a"},
        {"the ghost's words elsewhere", " great dayIt was a", 18, " great dayIt was a"},
    };
    for (const auto& c : cases) {
        desktop.setFieldText(field, c.value, c.caret);
        EXPECT_EQ(accessibility->copyAttribute(field, "AXValue").value.asString(), c.read) << c.name;
        EXPECT_EQ(accessibility->copyAttribute(field, "AXNumberOfCharacters").value.asInteger(),
                  static_cast<std::int64_t>(c.read.size()))
            << c.name;
    }
    // Once the ghost is gone, the value is read whole.
    s_method->hideGhost();
    ASSERT_TRUE(eventually([this] { return !client->preedit.visible; }));
    desktop.setFieldText(field, "It was a great day", 8);
    EXPECT_EQ(accessibility->copyAttribute(field, "AXValue").value.asString(), "It was a great day");
}

#ifdef VELN_TEST_EDITOR
// A GTK 3 application typing through its IBus input module: keys pass or are consumed as the table
// says, the text before the caret follows the field, commits land once, a password gets nothing.
TEST_F(IBusEngineTest, AGtkEditorTypesThroughTheEngine)
{
    test::GtkEditorSession gtk(s_session->address());
    ASSERT_EQ(gtk.failure(), "");
    ASSERT_EQ(gtk.editor("focus text"), "ok");
    ASSERT_EQ(gtk.editor("set See you"), "ok");
    ASSERT_TRUE(eventually([] { return s_method->inField(); })) << "the editor's field never reached the engine";
    // Its first key through the engine makes the engine serve it.
    gtk.type(XK_Shift_L);
    ASSERT_TRUE(eventually([] { return s_method->focused(); })) << "no key of the editor came through the engine";
    auto nextAction = [this] {
        EXPECT_TRUE(eventually([this] {
            loop.loop.runPending();
            return !actions.empty();
        }));
        const auto taken = actions;
        actions.clear();
        return taken;
    };

    gtk.type(XK_space);
    EXPECT_EQ(gtk.textBecomes("See you "), "See you ") << "a key with no suggestion reaches the application";
    EXPECT_EQ(nextAction(), std::vector<InputAction>{InputAction::typing});
    gtk.type(XK_t);
    EXPECT_EQ(gtk.textBecomes("See you t"), "See you t");
    EXPECT_EQ(nextAction(), std::vector<InputAction>{InputAction::typing});
    // GTK sends the field's text with each key, as it stood before that key: the field read after
    // a key has the text that key typed.
    EXPECT_TRUE(eventually([] { return s_method->field().leftText == "See you t"; }))
        << "text before the caret: \"" << s_method->field().leftText << "\"";

    // Tab takes the word: consumed, and the word the coordinator inserts lands once.
    s_method->showGhost("omorrow");
    controller->setVisible(true);
    gtk.type(XK_Tab);
    EXPECT_EQ(nextAction(), std::vector<InputAction>{InputAction::acceptWord});
    s_method->commit("omorrow ");
    EXPECT_EQ(gtk.textBecomes("See you tomorrow "), "See you tomorrow ");

    // Right arrow and Esc are consumed while a ghost shows: with the caret at the start, a key typed
    // afterwards lands there only if neither moved it.
    ASSERT_EQ(gtk.editor("caret 0"), "ok");
    for (const auto& [key, action] : {std::pair{XK_Right, InputAction::acceptFull},
                                      std::pair{XK_Escape, InputAction::dismiss}}) {
        s_method->showGhost("next");
        controller->setVisible(true);
        gtk.type(key);
        EXPECT_EQ(nextAction(), std::vector<InputAction>{action});
        s_method->hideGhost();
    }
    controller->setVisible(false);
    gtk.type(XK_x);
    EXPECT_EQ(gtk.textBecomes("xSee you tomorrow "), "xSee you tomorrow ");
    EXPECT_EQ(nextAction(), std::vector<InputAction>{InputAction::typing});

    // A password gets nothing: no text leaves the field, and no ghost is drawn in it.
    ASSERT_EQ(gtk.editor("focus password"), "ok");
    gtk.type(XK_b);
    EXPECT_EQ(gtk.textBecomes("b"), "b");
    EXPECT_TRUE(eventually([] {
        const InputField f = s_method->field();
        return (!s_method->inField() || f.secure) && f.leftText.empty() && f.rightText.empty();
    })) << "text before the caret: \"" << s_method->field().leftText << "\"";
    // Its keys leave no text with the engine either.
    gtk.type(XK_c);
    // The editor shows the key only after the engine answered for it.
    EXPECT_EQ(gtk.textBecomes("bc"), "bc");
    EXPECT_EQ(s_method->field().leftText, "");
}
#endif

} // namespace
} // namespace veln
