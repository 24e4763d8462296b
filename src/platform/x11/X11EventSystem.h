// The keyboard event stream of an X11 session: taps see every key of the session through XInput2
// raw events, each tap on its own display connection (X11EventTap); posted events are typed with
// XTest, and the taps mark the ones this program typed with their source user data.
// Raw events cannot be held back, so a tap holds the keys it may swallow with synchronous grabs:
// Tab, Right arrow and Esc only while an overlay panel (the ghost) is on screen, which the window
// system reports through overlayVisibilityChanged() — so these keys cost nothing when no ghost
// shows — and the key its owner names with EventTap::holdKey() (the force-predict shortcut) while the
// owner asks. createTap/post/createKeyboardEvent/overlayVisibilityChanged are safe from any thread.
#pragma once

#include "platform/EventSystem.h"
#include "platform/x11/XTestTyper.h"

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

struct _XDisplay;

namespace veln::x11 {

class X11EventTap;

class X11EventSystem final : public EventSystem, public std::enable_shared_from_this<X11EventSystem> {
public:
    // Nothing when the display cannot be opened or has no XInput2 or XTest.
    static std::shared_ptr<X11EventSystem> open();
    ~X11EventSystem() override;

    std::shared_ptr<EventTap> createTap(TapLocation location, TapPlacement placement, TapOptions options,
                                        std::uint64_t eventMask, TapCallback callback) override;
    std::optional<KeyEvent> createKeyboardEvent(EventSourceState source, std::int64_t keyCode, bool keyDown) override;
    void post(TapLocation location, const KeyEvent& event) override;
    // Typed like a posted key, and done once this returns: a key the user types next comes after it.
    bool handBack(const KeyEvent& keyDown) override;
    bool listenAccessGranted() override { return true; }
    bool requestListenAccess() override { return true; }

    // One overlay panel went on screen (true) or left it (false): taps hold Tab, Right arrow and Esc
    // while any is shown. Showing returns once the running taps hold them (bounded: 0.1 s).
    void overlayVisibilityChanged(bool shown);
    // While another source decides the focused application's keys (an input method), the taps
    // hold no key, so that none is held back twice; taps made meanwhile start standing aside.
    void standAside(bool aside);
    // While standing aside, the taps still hold Tab while asked: the input method shows a ghost in
    // a field whose application keeps Tab from it. Asking returns once the running taps hold it
    // (bounded: 0.1 s), as showing a ghost does.
    void holdTabAside(bool held);
    // Waits until every running tap holds what it was last asked to hold; false after `timeout`.
    bool waitUntilHeld(std::chrono::milliseconds timeout);
    // How long a held key waits for a tap's answer before it is replayed (taps made afterwards).
    void setAnswerBound(std::chrono::milliseconds bound);
    static constexpr std::chrono::milliseconds defaultAnswerBound{300};

    // The source user data of the posted key the tap sees next as coming from XTest with this key
    // code and direction (0 when it is someone else's); called by the taps.
    std::int64_t claimPosted(int xKeyCode, bool down);

private:
    explicit X11EventSystem(_XDisplay* display) : m_display(display), m_typer(std::make_unique<XTestTyper>(display)) {}

    struct Posted {
        int xKeyCode = 0;
        bool down = false;
        std::int64_t userData = 0;
    };

    std::mutex m_mutex;
    _XDisplay* m_display; // XTest's connection, used under the lock
    std::deque<Posted> m_posted;
    std::unique_ptr<XTestTyper> m_typer; // types on m_display, under the lock

    std::mutex m_tapsMutex;
    std::vector<std::weak_ptr<X11EventTap>> m_taps;
    int m_overlaysShown = 0;
    bool m_standAside = false;
    bool m_holdTabAside = false;
    std::chrono::milliseconds m_answerBound = defaultAnswerBound;
};

} // namespace veln::x11
