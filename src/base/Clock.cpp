#include "base/Clock.h"

namespace veln {

namespace {
// A steady origin far from zero so that "time_point{}" never looks like a real instant.
constexpr std::chrono::hours kSteadyOrigin{24 * 365};
} // namespace

VirtualClock::VirtualClock(WallTime wallStart)
    : m_wallStart(wallStart)
{
}

SteadyTime VirtualClock::now() const
{
    return SteadyTime(kSteadyOrigin + std::chrono::nanoseconds(m_steadyNs.load()));
}

WallTime VirtualClock::wallNow() const
{
    auto ns = std::chrono::nanoseconds(m_steadyNs.load() + m_wallOffsetNs.load());
    return m_wallStart + std::chrono::duration_cast<WallTime::duration>(ns);
}

void VirtualClock::advance(std::chrono::nanoseconds delta)
{
    m_steadyNs.fetch_add(delta.count());
}

void VirtualClock::setWall(WallTime wall)
{
    auto current = m_wallStart + std::chrono::duration_cast<WallTime::duration>(
                                     std::chrono::nanoseconds(m_steadyNs.load()));
    m_wallOffsetNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(wall - current).count());
}

} // namespace veln
