#include "AnswerLatency.h"

#include <algorithm>

namespace veln::scenario {

void AnswerLatency::set(Millis latency)
{
    std::lock_guard lock(m_mutex);
    m_latency = latency;
}

void AnswerLatency::wait()
{
    std::unique_lock lock(m_mutex);
    if (m_open || m_latency <= Millis(0))
        return;
    Waiter waiter{m_clock->now() + m_latency};
    m_waiting.push_back(&waiter);
    // Released by the main thread, which takes the waiter off the list: from then on the worker
    // counts as busy again, before it has even woken.
    m_wake.wait(lock, [&] { return waiter.released; });
}

std::size_t AnswerLatency::parked() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting.size();
}

std::optional<SteadyTime> AnswerLatency::nextDue() const
{
    std::lock_guard lock(m_mutex);
    std::optional<SteadyTime> due;
    for (const Waiter* waiter : m_waiting)
        due = due ? std::min(*due, waiter->due) : waiter->due;
    return due;
}

void AnswerLatency::release()
{
    std::lock_guard lock(m_mutex);
    const SteadyTime now = m_clock->now();
    const auto before = m_waiting.size();
    std::erase_if(m_waiting, [&](Waiter* waiter) {
        if (!m_open && waiter->due > now)
            return false;
        waiter->released = true;
        return true;
    });
    if (m_waiting.size() != before)
        m_wake.notify_all();
}

void AnswerLatency::openForGood()
{
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
    }
    release();
}

} // namespace veln::scenario
