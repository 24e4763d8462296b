// One key tap of an X11 session, made by X11EventSystem. Every key reaches it as an XInput2 raw
// event, which cannot be held back; the keys it may have to swallow (Tab, Right arrow and Esc while
// the system shows a ghost, and the key set with holdKey() at all times) it grabs synchronously on
// the root window instead, so each such press waits, with the keyboard frozen, for the callback's
// answer: swallowed, or replayed to the focused application. Owns its display connection; the
// thread inside run() reads it and runs the callbacks itself, so a key costs no hand-over between
// threads, while a guard thread releases a held key the callback does not answer within its bound.
#pragma once

#include "platform/EventSystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

struct _XDisplay;
union _XEvent;

namespace veln::x11 {

class X11EventSystem;

class X11EventTap final : public EventTap {
public:
    // Only an active tap (`mayHold`) holds keys: a listening one's answers are ignored anyway.
    // `answerBound`: how long a held key waits for the callback; a later answer is ignored, the key
    // is replayed and the tap is switched off with a time-out notice, as a too slow tap is elsewhere.
    X11EventTap(std::weak_ptr<X11EventSystem> events, _XDisplay* display, int xinputOpcode, std::uint64_t mask,
                EventSystem::TapCallback callback, bool mayHold, std::chrono::milliseconds answerBound,
                bool holdSuggestionKeys);
    ~X11EventTap() override;
    X11EventTap(const X11EventTap&) = delete;
    X11EventTap& operator=(const X11EventTap&) = delete;

    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool isEnabled() const override { return m_enabled; }
    void run() override;
    void invalidate() override;
    void holdKey(std::int64_t keyCode, std::uint64_t modifierFlags) override;
    void waitUntilNothingHeld(std::chrono::milliseconds bound) override;

    // Whether Tab, Right arrow and Esc without modifiers are held (a ghost shows). Any thread.
    void holdSuggestionKeys(bool held);
    // While another source decides the focused application's keys (an input method), the tap
    // holds none, whatever it was asked to hold, but Tab while holdTabAside() asks. Any thread.
    void standAside(bool aside);
    // Whether Tab without modifiers is held while the tap stands aside: the input method shows a
    // ghost in a field whose application handles Tab before its input method sees it. Any thread.
    void holdTabAside(bool held);
    // Waits until the running tap holds what it was last asked to hold; false after `timeout` (or
    // when it does not run). Changes apply at once in the tap's thread: this is for those who must
    // know the next key is held, such as tests. The keys that reached the tap before the change
    // was asked for have been heard by then.
    bool waitUntilHeld(std::chrono::milliseconds timeout);

private:
    using Grab = std::pair<int, unsigned int>; // X key code, X modifier state
    using Clock = std::chrono::steady_clock;

    // The thread inside run().
    void listen();
    void updateGrabs();
    void handle(_XEvent& event);
    KeyEvent keyFromRaw(int keycode, bool down, int sourceDevice);
    void hold(const _XEvent& press, KeyEvent key);
    void answer(bool swallow);
    bool call(const KeyEvent& event);
    void wake();
    void trackModifier(unsigned long keysym, bool down);
    int xtestDevice();

    // The guard thread: bounds the held key and, while a callback runs past the bound, releases
    // any key the frozen keyboard holds for it.
    void guard();
    void releaseFrozenKey();

    std::weak_ptr<X11EventSystem> m_events;
    _XDisplay* m_display; // thread-safe (XInitThreads): the guard answers for a stuck callback
    int m_opcode;
    std::uint64_t m_mask;
    EventSystem::TapCallback m_callback;
    bool m_mayHold;
    std::chrono::milliseconds m_answerBound;
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_invalid{false};
    int m_wake;

    // What should be held; read by the thread inside run() at its next wake-up.
    std::atomic<bool> m_holdSuggestionKeys;
    std::atomic<bool> m_standAside{false};
    std::atomic<bool> m_holdTabAside{false};
    std::atomic<std::int64_t> m_heldKeyCode{-1};
    std::atomic<std::uint64_t> m_heldKeyFlags{0};
    std::atomic<std::uint64_t> m_holdRequests{0};

    // Between the thread inside run() and the guard.
    std::mutex m_mutex;
    std::condition_variable m_guardWake;
    std::condition_variable m_holdsApplied;
    std::uint64_t m_holdsAppliedUpTo = 0;
    std::uint64_t m_waitingFor = 0; // the held key the callback is deciding; 0: none, or replayed
    Clock::time_point m_heldSince{};
    std::optional<Clock::time_point> m_callbackSince; // the running callback's start
    Clock::time_point m_lastCallback{};
    bool m_guardIdle = false;
    bool m_stopGuard = false;
    bool m_timedOut = false;        // the callback is yet to hear that the tap went off
    unsigned long m_releasedBefore = 0; // presses with a lower serial the guard has released
    bool m_holding = false; // a held key's answer has not reached the server yet
    std::condition_variable m_heldAnswered;
    bool m_running = false;

    // The thread inside run()'s own.
    std::set<Grab> m_grabbed;
    std::set<int> m_grabbedKeycodes;
    std::uint64_t m_nextHeldId = 1;
    int m_xtestDevice = 0;
    unsigned int m_modifiers = 0;
    std::thread m_guard;
};

} // namespace veln::x11
