// The main actor: one thread that runs posted tasks and timers in order. Stores, windows, the
// coordinator and every timer live here. Other threads reach it only through post()/postAfter(),
// or through a Poster taken on main, which stays safe to use after the loop is gone.
// Tests drive a loop on a VirtualClock with runPending()/advance()/runUntil(); nothing sleeps.
#pragma once

#include "base/Clock.h"
#include "base/UniqueFunction.h"

#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace veln {

enum class TimerRepeat { once, repeating };

// RAII handle of a scheduled timer: destroying or cancelling it stops the timer and destroys its
// task at once, so whatever the task captured is released then, not at its due time.
class Timer {
public:
    Timer() = default;
    Timer(Timer&&) noexcept = default;
    Timer& operator=(Timer&& other) noexcept;
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer() { cancel(); }

    void cancel();
    // True until a one-shot timer fires or the timer is cancelled.
    bool isActive() const;

    struct State;

private:
    friend class MainLoop;
    explicit Timer(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

class MainLoop {
public:
    // Tasks are move-only and run exactly once (a repeating timer's task runs each time it fires).
    using Task = UniqueFunction<void()>;

    struct Queue;

    // Posts to one particular loop from any thread. A task posted after that loop is gone is
    // destroyed on the posting thread without running; post() then answers false. Replies of
    // work that outlives a test's loop take one of these instead of asking for main() later.
    class Poster {
    public:
        Poster() = default;
        bool post(Task task) const;
        bool postAfter(Millis delay, Task task) const;
        // False for a default-built poster; true even after the loop is gone.
        explicit operator bool() const { return static_cast<bool>(m_queue); }

    private:
        friend class MainLoop;
        explicit Poster(std::shared_ptr<Queue> queue) : m_queue(std::move(queue)) {}
        std::shared_ptr<Queue> m_queue;
    };

    explicit MainLoop(std::shared_ptr<Clock> clock = std::make_shared<SystemClock>());
    // Tasks still queued are destroyed without running; later posts to this loop are dropped.
    ~MainLoop();
    MainLoop(const MainLoop&) = delete;
    MainLoop& operator=(const MainLoop&) = delete;

    // The process's main loop. install() is called once at start (and by each test fixture).
    static MainLoop& main();
    static MainLoop* installed();
    static void install(MainLoop* loop);

    Clock& clock() const { return *m_clock; }
    SteadyTime now() const { return m_clock->now(); }

    // True on the thread that owns the loop (the one that built it, or the one inside run()).
    bool isMainThread() const;

    // Both are safe from any thread. Tasks with equal due times run in the order they were posted.
    void post(Task task);
    void postAfter(Millis delay, Task task);
    // A poster for this loop; safe from any thread.
    Poster poster() const { return Poster(m_queue); }
    // A poster for the installed loop, or an empty one (whose posts go nowhere) when there is none.
    static Poster installedPoster();
    // A cancellable timer; the returned handle cancels on destruction. Main thread only.
    [[nodiscard]] Timer startTimer(Millis delay, Task task, TimerRepeat repeat = TimerRepeat::once);

    // Runs until quit(); returns the code given to quit().
    int run();
    // Safe from any thread.
    void quit(int code = 0);

    // Test drivers. runPending runs posted tasks and timers due now until nothing is left to do
    // and returns how many ran. advance moves a VirtualClock forward, firing timers in due order.
    std::size_t runPending();
    void advance(Millis delta);
    // When the earliest task or timer is due; nothing when none is scheduled. Any thread.
    std::optional<SteadyTime> nextDue() const;
    // Runs work posted from other threads until done() holds (looked at whenever work ran and at
    // least every few milliseconds); false after realTimeout of real time.
    bool runUntil(const std::function<bool()>& done, Millis realTimeout = Millis(10000));

private:
    // Pops one runnable entry (due at or before `now`) and runs it; false when there is none.
    bool runOne(SteadyTime now);

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<Queue> m_queue;
};

// True when no loop is installed or when called on the installed loop's thread.
bool onMainThreadOrNoLoop();

} // namespace veln

// Main-actor affinity check; compiled out in release builds.
#define VELN_ASSERT_MAIN() assert(::veln::MainLoop::main().isMainThread())
