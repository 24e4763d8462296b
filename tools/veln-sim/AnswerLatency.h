// The engine's answer latency in virtual time, for scenarios: a generation waits at its start
// until the virtual clock has moved on by the latency, so that the program can change its mind
// (a focus change, more typing) while a request is in flight. The driver steps the clock to each
// waiting generation's due time and counts a worker parked here as at rest. Any thread.
#pragma once

#include "base/Clock.h"

#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>

namespace veln::scenario {

class AnswerLatency {
public:
    explicit AnswerLatency(std::shared_ptr<const Clock> clock) : m_clock(std::move(clock)) {}

    // For the generations that start from now on; zero answers at once.
    void set(Millis latency);
    // Worker thread: returns once the latency has passed on the virtual clock (at once without one).
    void wait();
    // Workers waiting here now.
    std::size_t parked() const;
    // The earliest time a waiting worker is due.
    std::optional<SteadyTime> nextDue() const;
    // After the clock moved: lets go every worker whose time has come.
    void release();
    // For good (the program quits): lets every worker go and no other wait.
    void openForGood();

private:
    struct Waiter {
        SteadyTime due;
        bool released = false;
    };

    std::shared_ptr<const Clock> m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    Millis m_latency{0};
    bool m_open = false;
    std::list<Waiter*> m_waiting;
};

} // namespace veln::scenario
