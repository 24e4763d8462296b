#include "platform/x11/X11EventSystem.h"

#include "x11/HeadlessDesktop.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace veln::x11 {
namespace {

using test::HeadlessDesktop;
using namespace std::chrono_literals;

// What a tap heard, kept on the tap's thread and read by the test.
class HeardKeys {
public:
    void add(const KeyEvent& key)
    {
        std::lock_guard lock(m_mutex);
        m_keys.push_back(key);
        m_changed.notify_all();
    }
    // The key-downs heard once `count` of them have arrived; what there is after the time-out.
    std::vector<KeyEvent> downs(std::size_t count, std::chrono::milliseconds timeout = 5000ms)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, timeout, [&] { return downsLocked().size() >= count; });
        return downsLocked();
    }
    std::vector<KeyEvent> all()
    {
        std::lock_guard lock(m_mutex);
        return m_keys;
    }

private:
    std::vector<KeyEvent> downsLocked() const
    {
        std::vector<KeyEvent> out;
        for (const auto& k : m_keys) {
            if (k.type == EventType::keyDown)
                out.push_back(k);
        }
        return out;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<KeyEvent> m_keys;
};

class X11EventSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        events = X11EventSystem::open();
        ASSERT_TRUE(events);
        ASSERT_EQ(session->editor("focus text"), "ok");
        ASSERT_EQ(session->editor("set "), "ok");
        const auto mask = eventMaskBit(EventType::keyDown) | eventMaskBit(EventType::keyUp) | eventMaskBit(EventType::flagsChanged);
        tap = events->createTap(TapLocation::session, TapPlacement::headInsert, TapOptions::listenOnly, mask,
                                [this](const KeyEvent& key) -> std::optional<KeyEvent> {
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

    void type(std::int64_t keyCode, std::uint64_t flags = 0)
    {
        for (bool down : {true, false}) {
            auto key = events->createKeyboardEvent(EventSourceState::privateState, keyCode, down);
            ASSERT_TRUE(key);
            key->flags = flags;
            key->sourceUserData = 0x5eed;
            events->post(TapLocation::session, *key);
        }
    }

    HeadlessDesktop* session = nullptr;
    std::shared_ptr<X11EventSystem> events;
    std::shared_ptr<EventTap> tap;
    std::thread tapThread;
    HeardKeys heard;
};

TEST_F(X11EventSystemTest, TypedKeysReachTheTapAndTheFocusedEditor)
{
    type(4);                     // h
    type(34);                    // i
    type(KeyCode::a, EventFlags::shift);
    type(KeyCode::space);

    const auto downs = heard.downs(4);
    ASSERT_EQ(downs.size(), 4u);
    struct Expected {
        std::int64_t keyCode;
        std::u16string text;
        bool shifted;
    };
    const Expected expected[] = {{4, u"h", false}, {34, u"i", false}, {KeyCode::a, u"A", true}, {KeyCode::space, u" ", false}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(downs[i].keyCode, expected[i].keyCode);
        EXPECT_EQ(downs[i].unicode, expected[i].text);
        EXPECT_EQ((downs[i].flags & EventFlags::shift) != 0, expected[i].shifted);
        EXPECT_EQ(downs[i].sourceUserData, 0x5eed) << "the program's own keys carry its mark";
    }
    bool shiftChange = false;
    for (const auto& k : heard.all())
        shiftChange = shiftChange || (k.type == EventType::flagsChanged && k.keyCode == 56);
    EXPECT_TRUE(shiftChange) << "the shift key itself is a flag change";
    EXPECT_EQ(session->editorTextBecomes("hiA "), "hiA ");
}

TEST_F(X11EventSystemTest, OtherProgramsSyntheticKeysAreNotMarkedAsOurs)
{
    type(7); // x
    // Another program types with XTest on a connection of its own.
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    const auto y = XKeysymToKeycode(other, XK_y);
    XTestFakeKeyEvent(other, y, True, CurrentTime);
    XTestFakeKeyEvent(other, y, False, CurrentTime);
    XFlush(other);

    const auto downs = heard.downs(2);
    ASSERT_EQ(downs.size(), 2u);
    EXPECT_EQ(downs[0].unicode, u"x");
    EXPECT_EQ(downs[0].sourceUserData, 0x5eed);
    EXPECT_EQ(downs[1].unicode, u"y");
    EXPECT_EQ(downs[1].sourceUserData, 0);
    XCloseDisplay(other);
    EXPECT_EQ(session->editorTextBecomes("xy"), "xy") << "a listening tap leaves every key to the application";
}

} // namespace
} // namespace veln::x11
