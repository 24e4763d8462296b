#include "base/SerialExecutor.h"

#include <pthread.h>

#include <cassert>
#include <cstdio>
#include <cstring>

namespace veln {

std::string SerialExecutor::threadNameFor(std::string_view name)
{
    // Linux refuses names longer than 15 bytes (16 with the terminator) with ERANGE.
    constexpr std::size_t limit = 15;
    name = name.substr(0, name.find('\0'));
    if (name.size() <= limit)
        return std::string(name);
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(name.substr(0, cut));
}

SerialExecutor::SerialExecutor(std::string name, OnDestroy onDestroy)
    : m_name(std::move(name))
    , m_onDestroy(onDestroy)
    , m_thread([this] { work(); })
{
    // Set here rather than on the worker so the result is known before any job can run.
    m_workerId = m_thread.get_id();
    const std::string threadName = threadNameFor(m_name);
    const int rc = pthread_setname_np(m_thread.native_handle(), threadName.c_str());
    if (rc != 0)
        std::fprintf(stderr, "veln: naming thread \"%s\" failed: %s\n", threadName.c_str(), std::strerror(rc));
}

SerialExecutor::~SerialExecutor()
{
    assert(!isCurrent() && "a job cannot destroy its own executor");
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
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return; // stopping, and nothing left to drain
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        job();
        // Release the captures here, before waiting for the next job.
        job = nullptr;
    }
}

} // namespace veln
