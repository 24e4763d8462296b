// One key tap of an X11 session, made by X11EventSystem. Every key reaches it as an XInput2 raw
// event, which cannot be held back; the keys it may have to swallow (Tab, Right arrow and Esc while
// the system shows a ghost, and the key set with holdKey() at all times) it grabs synchronously on
// the root window instead, so each such press waits, with the keyboard frozen, for the callback's
// answer: swallowed, or replayed to the focused application. Owns its display connection and a
// listening thread that reads it while run() runs; callbacks run on the thread inside run().
#pragma once

#include "platform/EventSystem.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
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
    // holds none, whatever it was asked to hold. Any thread.
    void standAside(bool aside);
    // Waits until the running tap holds what it was last asked to hold; false after `timeout` (or
    // when it does not run). Changes apply at once in the tap's thread: this is for those who must
    // know the next key is held, such as tests.
    bool waitUntilHeld(std::chrono::milliseconds timeout);

private:
    struct Work {
        KeyEvent event;
        std::uint64_t heldId = 0; // the held key waiting for this answer; 0: nothing waits
    };
    using Grab = std::pair<int, unsigned int>; // X key code, X modifier state

    // The listening thread.
    void listen();
    void updateGrabs();
    void handle(_XEvent& event);
    KeyEvent keyFromRaw(int keycode, bool down, int sourceDevice);
    void hold(const _XEvent& press, KeyEvent key);
    void answer(bool swallow);
    void enqueue(Work work);
    void wake();
    void trackModifier(unsigned long keysym, bool down);
    int xtestDevice();

    // The callbacks' thread.
    void deliver(const Work& work);

    std::weak_ptr<X11EventSystem> m_events;
    _XDisplay* m_display;
    int m_opcode;
    std::uint64_t m_mask;
    EventSystem::TapCallback m_callback;
    bool m_mayHold;
    std::chrono::milliseconds m_answerBound;
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_invalid{false};
    int m_wake;

    // What should be held; read by the listening thread at its next wake-up.
    std::atomic<bool> m_holdSuggestionKeys;
    std::atomic<bool> m_standAside{false};
    std::atomic<std::int64_t> m_heldKeyCode{-1};
    std::atomic<std::uint64_t> m_heldKeyFlags{0};
    std::atomic<std::uint64_t> m_holdRequests{0};

    // Between the listening thread and the callbacks' thread.
    std::mutex m_mutex;
    std::condition_variable m_workReady;
    std::condition_variable m_answered;
    std::condition_variable m_holdsApplied;
    std::uint64_t m_holdsAppliedUpTo = 0;
    std::deque<Work> m_work;
    std::uint64_t m_waitingFor = 0; // the held key the listening thread waits for
    bool m_swallow = false;
    bool m_gotAnswer = false;
    bool m_holding = false; // a held key's answer has not reached the server yet
    bool m_running = false;

    // The listening thread's own.
    std::set<Grab> m_grabbed;
    std::set<int> m_grabbedKeycodes;
    std::uint64_t m_nextHeldId = 1;
    int m_xtestDevice = 0;
    unsigned int m_modifiers = 0;
    std::thread m_listener;
};

} // namespace veln::x11
