// A cooperative cancellation flag shared between whoever starts work and the work itself (a job on
// an actor's executor). Copies share one flag; cancel() and isCancelled() are safe from any thread.
// Cancelling is final: a token never becomes un-cancelled.
#pragma once

#include <atomic>
#include <memory>

namespace veln {

class CancellationToken {
public:
    CancellationToken() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}

    void cancel() const { m_flag->store(true, std::memory_order_release); }
    bool isCancelled() const { return m_flag->load(std::memory_order_acquire); }
    // True when both are copies of the same token.
    bool sharesFlagWith(const CancellationToken& other) const { return m_flag == other.m_flag; }

private:
    std::shared_ptr<std::atomic<bool>> m_flag;
};

} // namespace veln
