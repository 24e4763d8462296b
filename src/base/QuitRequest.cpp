#include "base/QuitRequest.h"

#include <atomic>

namespace veln::QuitRequest {

namespace {
std::atomic<bool> g_noted{false};
} // namespace

void note()
{
    g_noted.store(true, std::memory_order_relaxed);
}

bool noted()
{
    return g_noted.load(std::memory_order_relaxed);
}

void reset()
{
    g_noted.store(false, std::memory_order_relaxed);
}

} // namespace veln::QuitRequest
