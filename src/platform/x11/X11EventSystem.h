// The keyboard event stream of an X11 session: taps see every key of the session through XInput2
// raw key events, each tap on its own display connection and on the thread inside its run();
// posted events are typed with XTest, and the tap marks the ones this program typed with their
// source user data. Raw events cannot be held back: a tap here listens and its answers are not
// applied (held keys need grabs). createTap/post/createKeyboardEvent are safe from any thread.
#pragma once

#include "platform/EventSystem.h"
#include "platform/x11/XTestTyper.h"

#include <deque>
#include <memory>
#include <mutex>

struct _XDisplay;

namespace veln::x11 {

class X11EventSystem final : public EventSystem, public std::enable_shared_from_this<X11EventSystem> {
public:
    // Nothing when the display cannot be opened or has no XInput2 or XTest.
    static std::shared_ptr<X11EventSystem> open();
    ~X11EventSystem() override;

    std::shared_ptr<EventTap> createTap(TapLocation location, TapPlacement placement, TapOptions options,
                                        std::uint64_t eventMask, TapCallback callback) override;
    std::optional<KeyEvent> createKeyboardEvent(EventSourceState source, std::int64_t keyCode, bool keyDown) override;
    void post(TapLocation location, const KeyEvent& event) override;
    bool listenAccessGranted() override { return true; }
    bool requestListenAccess() override { return true; }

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
};

} // namespace veln::x11
