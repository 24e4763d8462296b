// The serial executor of an actor: one named worker thread running submitted jobs one at a time in
// submission order. Owned by the actor; submit() is safe from any thread. On destruction the job
// that is running finishes, and the queued ones are either all run (drain) or all destroyed
// without running (drop), decided at construction; a job destroyed unrun releases what it
// captured, which is how a Completion inside it reports "withdrawn".
#pragma once

#include "base/UniqueFunction.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace veln {

class SerialExecutor {
public:
    using Job = UniqueFunction<void()>;
    enum class OnDestroy { drain, drop };

    explicit SerialExecutor(std::string name, OnDestroy onDestroy = OnDestroy::drop);
    // Must not run on the worker itself (a job cannot destroy its own executor).
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Queues the job. Once destruction has begun the job is destroyed at once without running.
    void submit(Job job);
    // Destroys the queued jobs that have not started (the running one goes on); answers how many.
    std::size_t dropPending();
    // True on this executor's worker thread.
    bool isCurrent() const;
    // No job queued or running. Any thread; the answer may be stale by the time it is read.
    bool isIdle() const;
    // Every executor alive in the process is idle: what a driver of virtual time waits for before
    // it looks at the results of a step. Any thread.
    static bool allIdle();
    // How many executors alive are not idle. Any thread.
    static std::size_t busyCount();
    const std::string& name() const { return m_name; }

private:
    void work();

    std::string m_name;
    OnDestroy m_onDestroy;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    bool m_running = false;
    bool m_stopping = false;
    std::thread::id m_workerId;
    std::thread m_thread;
};

} // namespace veln
