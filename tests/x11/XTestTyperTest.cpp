#include "platform/x11/X11EventSystem.h"

#include "x11/HeadlessDesktop.h"

// Before Xlib, whose None macro would break the test framework's own None.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace veln::x11 {
namespace {

using test::HeadlessDesktop;
using namespace std::chrono_literals;

constexpr std::int64_t typerMark = 0x7e57;

// The text of the key-downs a tap heard, with whether each carried our mark.
class TypedKeyLog {
public:
    void add(const KeyEvent& key)
    {
        if (key.type != EventType::keyDown || key.unicode.empty())
            return;
        std::lock_guard lock(m_mutex);
        m_text += key.unicode;
        m_allMarked = m_allMarked && key.sourceUserData == typerMark;
        m_changed.notify_all();
    }
    // What was heard once it holds `units` UTF-16 units, or what there is after the time-out.
    std::u16string text(std::size_t units)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 5s, [&] { return m_text.size() >= units; });
        return m_text;
    }
    bool allMarked()
    {
        std::lock_guard lock(m_mutex);
        return m_allMarked;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::u16string m_text;
    bool m_allMarked = true;
};

class XTestTyperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        events = X11EventSystem::open();
        ASSERT_TRUE(events);
        ASSERT_EQ(session->editor("focus text"), "ok");
        ASSERT_EQ(session->editor("set "), "ok");
        tap = events->createTap(TapLocation::session, TapPlacement::headInsert, TapOptions::listenOnly,
                                eventMaskBit(EventType::keyDown), [this](const KeyEvent& key) -> std::optional<KeyEvent> {
                                    heard.add(key);
                                    return key;
                                });
        ASSERT_TRUE(tap);
        tapThread = std::thread([this] { tap->run(); });
    }

    void TearDown() override
    {
        if (tap)
            tap->invalidate();
        if (tapThread.joinable())
            tapThread.join();
    }

    // Posts a key-down and key-up as the inserter does: key 0 carrying `text`.
    void typeText(const std::u16string& text)
    {
        for (bool down : {true, false}) {
            auto key = events->createKeyboardEvent(EventSourceState::combinedSession, KeyCode::a, down);
            ASSERT_TRUE(key);
            key->unicode = text;
            key->sourceUserData = typerMark;
            events->post(TapLocation::hid, *key);
        }
    }

    void press(std::int64_t keyCode, std::uint64_t flags)
    {
        for (bool down : {true, false}) {
            auto key = events->createKeyboardEvent(EventSourceState::combinedSession, keyCode, down);
            ASSERT_TRUE(key);
            key->flags = flags;
            key->sourceUserData = typerMark;
            events->post(TapLocation::hid, *key);
        }
    }

    HeadlessDesktop* session = nullptr;
    std::shared_ptr<X11EventSystem> events;
    std::shared_ptr<EventTap> tap;
    std::thread tapThread;
    TypedKeyLog heard;
};

TEST_F(XTestTyperTest, TextBeyondTheKeyboardMapIsTypedIntoTheEditorAndCarriesTheMark)
{
    // Letters of both levels, Latin-1, a Cyrillic and a CJK character, an emoji beyond the basic
    // plane, and one character twice (its spare code is reused).
    const std::u16string text = u"Hi caf\u00e9 \u0436\u65e5 \U0001F600!\u0436";
    typeText(text);
    const std::string utf8 = "Hi caf\u00e9 \u0436\u65e5 \U0001F600!\u0436";
    EXPECT_EQ(session->editorTextBecomes(utf8), utf8);
    EXPECT_EQ(heard.text(text.size()), text);
    EXPECT_TRUE(heard.allMarked()) << "every key of the text, shift included, is the program's own";
}

TEST_F(XTestTyperTest, CommandShortcutsBecomeTheSessionsControlShortcuts)
{
    typeText(u"old text");
    ASSERT_EQ(session->editorTextBecomes("old text"), "old text");
    press(KeyCode::a, EventFlags::command); // select all
    typeText(u"new");
    EXPECT_EQ(session->editorTextBecomes("new"), "new");
}

TEST_F(XTestTyperTest, TextKeepsItsCaseWithCapsLockOnAndCapsLockStaysOn)
{
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XkbLockModifiers(other, XkbUseCoreKbd, LockMask, LockMask);
    XSync(other, False);
    typeText(u"Hi \u0436\u0416");
    const auto text = session->editorTextBecomes("Hi \u0436\u0416");
    XkbStateRec state{};
    XkbGetState(other, XkbUseCoreKbd, &state);
    XkbLockModifiers(other, XkbUseCoreKbd, LockMask, 0);
    XSync(other, False);
    XCloseDisplay(other);
    EXPECT_EQ(text, "Hi \u0436\u0416");
    EXPECT_TRUE(state.locked_mods & LockMask) << "the user's Caps Lock is back on";
}

TEST_F(XTestTyperTest, SpareKeyCodesAreGivenBackWhenTheEventSystemCloses)
{
    typeText(u"\u2603");
    ASSERT_EQ(session->editorTextBecomes("\u2603"), "\u2603");
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    constexpr unsigned long snowman = 0x1002603;
    EXPECT_NE(XKeysymToKeycode(other, snowman), 0) << "mapped while the text may still be read";
    TearDown();
    tap.reset();
    events.reset();
    XCloseDisplay(other);
    other = XOpenDisplay(nullptr); // a fresh connection reads the map as it is now
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(XKeysymToKeycode(other, snowman), 0);
    XCloseDisplay(other);
}

} // namespace
} // namespace veln::x11
