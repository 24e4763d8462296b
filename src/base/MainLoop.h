// The main actor: one thread that runs posted tasks and timers in order. Stores, windows, the
// coordinator and every timer live here. Other threads reach it only through post()/postAfter().
// Tests drive a loop on a VirtualClock with runPending()/advance()/runUntil(); nothing sleeps.
#pragma once

#include "base/Clock.h"

#include <cassert>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace veln {

enum class TimerRepeat { once, repeating };

// RAII handle of a scheduled timer: destroying or cancelling it stops the timer.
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
    using Task = std::function<void()>;

    explicit MainLoop(std::shared_ptr<Clock> clock = std::make_shared<SystemClock>());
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
    // Runs work posted from other threads until done() holds; false after realTimeout of real time.
    bool runUntil(const std::function<bool()>& done, Millis realTimeout = Millis(10000));

private:
    struct Key {
        SteadyTime due;
        std::uint64_t seq;
        bool operator<(const Key& o) const { return due != o.due ? due < o.due : seq < o.seq; }
    };

    void schedule(std::shared_ptr<Timer::State> state, SteadyTime due);
    // Pops one runnable entry (due at or before `now`), or nothing.
    bool runOne(SteadyTime now);
    std::shared_ptr<Timer::State> makeState(Task task, Millis interval, TimerRepeat repeat);

    std::shared_ptr<Clock> m_clock;
    std::thread::id m_owner;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<Key, std::shared_ptr<Timer::State>> m_queue;
    std::uint64_t m_nextSeq = 0;
    bool m_quit = false;
    int m_exitCode = 0;
};

} // namespace veln

// Main-actor affinity check; compiled out in release builds.
#define VELN_ASSERT_MAIN() assert(::veln::MainLoop::main().isMainThread())
