#include "base/SerialExecutor.h"

#include "base/ThreadName.h"

#include <cassert>
#include <cstdio>
#include <mutex>
#include <set>

namespace veln {

namespace {
// Every executor alive, for allIdle().
std::mutex g_executorsMutex;
std::set<const SerialExecutor*>& liveExecutors()
{
    static std::set<const SerialExecutor*> executors;
    return executors;
}
} // namespace

SerialExecutor::SerialExecutor(std::string name, OnDestroy onDestroy)
    : m_name(std::move(name))
    , m_onDestroy(onDestroy)
    , m_thread([this] { work(); })
{
    // Set here rather than on the worker so the result is known before any job can run.
    m_workerId = m_thread.get_id();
    if (!ThreadName::set(m_thread, m_name))
        std::fprintf(stderr, "veln: naming thread \"%s\" failed\n", ThreadName::fitted(m_name).c_str());
    std::lock_guard lock(g_executorsMutex);
    liveExecutors().insert(this);
}

SerialExecutor::~SerialExecutor()
{
    assert(!isCurrent() && "a job cannot destroy its own executor");
    {
        std::lock_guard lock(g_executorsMutex);
        liveExecutors().erase(this);
    }
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_onDestroy == OnDestroy::drop)
            dropped.swap(m_queue);
    }
    m_wake.notify_all();
    // Destroyed here, outside the lock, in submission order: withdrawn replies reach main in the
    // order the calls were made.
    while (!dropped.empty())
        dropped.pop_front();
    m_thread.join();
}

void SerialExecutor::submit(Job job)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_queue.push_back(std::move(job));
            m_wake.notify_one();
            return;
        }
    }
    job = nullptr; // refused: released outside the lock, like a dropped job
}

std::size_t SerialExecutor::dropPending()
{
    std::deque<Job> dropped;
    {
        std::lock_guard lock(m_mutex);
        dropped.swap(m_queue);
    }
    const std::size_t count = dropped.size();
    while (!dropped.empty())
        dropped.pop_front();
    return count;
}

bool SerialExecutor::isIdle() const
{
    std::lock_guard lock(m_mutex);
    return !m_running && m_queue.empty();
}

bool SerialExecutor::allIdle()
{
    std::lock_guard lock(g_executorsMutex);
    for (const SerialExecutor* executor : liveExecutors()) {
        if (!executor->isIdle())
            return false;
    }
    return true;
}

std::size_t SerialExecutor::busyCount()
{
    std::lock_guard lock(g_executorsMutex);
    std::size_t busy = 0;
    for (const SerialExecutor* executor : liveExecutors())
        busy += executor->isIdle() ? 0 : 1;
    return busy;
}

bool SerialExecutor::isCurrent() const
{
    return std::this_thread::get_id() == m_workerId;
}

void SerialExecutor::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_running = false;
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, and nothing left to drain
            job = std::move(m_queue.front());
            m_queue.pop_front();
            m_running = true;
        }
        job();
        // Release the captures here, before waiting for the next job.
        job = nullptr;
    }
}

} // namespace veln
