// The desktop's keyboard event stream: event taps that see (and may swallow) every key event on a
// thread of their own, synthetic keyboard events, and the Input Monitoring permission.
// createTap/post/createKeyboardEvent are safe from any thread; a tap's callback runs on the thread
// inside EventTap::run().
#pragma once

#include "platform/KeyEvent.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace veln {

enum class TapLocation { hid, session };
enum class TapPlacement { headInsert, tailAppend };
enum class TapOptions { active, listenOnly };
enum class EventSourceState { combinedSession, hidSystem, privateState };

// Bits of an event-type mask.
inline constexpr std::uint64_t eventMaskBit(EventType type) { return std::uint64_t(1) << static_cast<int>(type); }

class EventTap {
public:
    virtual ~EventTap() = default;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // Runs the tap's callbacks on the calling thread until the tap is invalidated.
    virtual void run() = 0;
    // Makes run() return; safe from any thread.
    virtual void invalidate() = 0;
    // A key the callback must be able to swallow from now on, until the next call: the key code
    // with exactly these modifier flags (EventFlags::modifierMask bits; code -1: none). Where a
    // tap sees every key before the applications this changes nothing; where it must hold keys
    // back one by one (X11), it holds this one as well. Safe from any thread.
    virtual void holdKey(std::int64_t keyCode, std::uint64_t modifierFlags)
    {
        (void)keyCode;
        (void)modifierFlags;
    }
    // Waits, at most `bound`, until no key is held back waiting for its answer to reach the
    // desktop: a key given to the application after it must not overtake it. Any thread but the
    // callbacks'.
    virtual void waitUntilNothingHeld(std::chrono::milliseconds bound) { (void)bound; }
};

class EventSystem {
public:
    // Answers the event to pass on (possibly changed), or nothing to swallow it. Also called with the
    // two tap-disabled notifications, whose answer is ignored.
    using TapCallback = std::function<std::optional<KeyEvent>(const KeyEvent& event)>;

    virtual ~EventSystem() = default;

    // Nothing when the tap cannot be made (Input Monitoring not granted).
    virtual std::shared_ptr<EventTap> createTap(TapLocation location, TapPlacement placement, TapOptions options,
                                                std::uint64_t eventMask, TapCallback callback) = 0;
    // A key-down or key-up event from a source in the given state; nothing when it cannot be made.
    virtual std::optional<KeyEvent> createKeyboardEvent(EventSourceState source, std::int64_t keyCode,
                                                        bool keyDown) = 0;
    // Posted events pass through every tap at or after the location.
    virtual void post(TapLocation location, const KeyEvent& event) = 0;
    // Gives a key-down an active tap swallowed to the focused application after all, with its
    // release, marked with the caller's `sourceUserData` so that no tap takes it again; done once
    // this returns. False where the desktop has no own way to, and the caller posts the key itself.
    virtual bool handBack(const KeyEvent& keyDown)
    {
        (void)keyDown;
        return false;
    }

    // The Input Monitoring permission (listen-event access).
    virtual bool listenAccessGranted() = 0;
    virtual bool requestListenAccess() = 0;
};

} // namespace veln
