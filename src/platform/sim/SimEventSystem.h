// The keyboard event stream of the simulated desktop. Posted events run through the taps in order,
// each tap's callback on the thread inside its run(); what no tap swallows is delivered to the
// focused field on the main loop, in posting order. Safe from any thread.
#pragma once

#include "platform/EventSystem.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace veln {
class MainLoop;
}

namespace veln::sim {

class SimEventTap;

class SimEventSystem final : public EventSystem, public std::enable_shared_from_this<SimEventSystem> {
public:
    // Called on the main loop with every event that reaches the applications.
    using Deliver = std::function<void(const KeyEvent&)>;

    static std::shared_ptr<SimEventSystem> create(Deliver deliver);

    std::shared_ptr<EventTap> createTap(TapLocation location, TapPlacement placement, TapOptions options,
                                        std::uint64_t eventMask, TapCallback callback) override;
    std::optional<KeyEvent> createKeyboardEvent(EventSourceState source, std::int64_t keyCode, bool keyDown) override;
    void post(TapLocation location, const KeyEvent& event) override;
    bool listenAccessGranted() override { return m_listenAccess.load(); }
    bool requestListenAccess() override
    {
        ++m_listenRequests;
        return m_listenAccess.load();
    }

    // Scripting.
    void setListenAccess(bool granted) { m_listenAccess = granted; }
    // How often the system was asked for listen access (each request shows the system's prompt).
    int listenAccessRequests() const { return m_listenRequests.load(); }
    // The next `count` keyboard events cannot be made (a failing event source).
    void failEventCreation(int count) { m_failCreations = count; }
    // Events posted but not yet delivered or swallowed.
    int eventsInFlight() const { return m_inFlight.load(); }
    // Every event delivered to the applications so far, in order (main thread).
    const std::vector<KeyEvent>& delivered() const { return m_delivered; }
    // The system switches a tap off and tells its callback why (time-out or user input).
    void disableTap(const std::shared_ptr<EventTap>& tap, EventType reason);
    void disableAllTaps(EventType reason);
    // No tap is switched off (vacuously true without taps).
    bool allTapsEnabled();

private:
    friend class SimEventTap;
    explicit SimEventSystem(Deliver deliver) : m_deliver(std::move(deliver)) {}

    // Hands the event to the first enabled tap after `after` (nullptr: from the start), or delivers it.
    void route(const KeyEvent& event, const SimEventTap* after, MainLoop* loop);
    void finish() { --m_inFlight; }
    void deliverOnMain(const KeyEvent& event, MainLoop* loop);

    Deliver m_deliver;
    std::mutex m_mutex;
    struct TapEntry {
        const SimEventTap* raw;
        std::weak_ptr<SimEventTap> tap;
    };
    std::vector<TapEntry> m_taps; // in the order events pass them
    std::atomic<bool> m_listenAccess{true};
    std::atomic<int> m_listenRequests{0};
    std::atomic<int> m_failCreations{0};
    std::atomic<int> m_inFlight{0};
    std::vector<KeyEvent> m_delivered;
};

class SimEventTap final : public EventTap {
public:
    SimEventTap(std::weak_ptr<SimEventSystem> system, std::uint64_t mask, EventSystem::TapCallback callback)
        : m_system(std::move(system)), m_mask(mask), m_callback(std::move(callback)) {}
    ~SimEventTap() override { invalidate(); }

    void setEnabled(bool enabled) override;
    bool isEnabled() const override;
    void run() override;
    void invalidate() override;

    bool accepts() const;
    void enqueue(const KeyEvent& event, MainLoop* loop, bool notification);

private:
    struct Pending {
        KeyEvent event;
        MainLoop* loop;
        bool notification;
    };

    std::weak_ptr<SimEventSystem> m_system;
    std::uint64_t m_mask;
    EventSystem::TapCallback m_callback;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Pending> m_queue;
    bool m_enabled = true;
    bool m_invalid = false;
};

} // namespace veln::sim
