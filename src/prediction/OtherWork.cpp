#include "prediction/OtherWork.h"

#include <algorithm>
#include <cmath>

namespace veln {

namespace {

// The tasks ready to run besides the one that asks.
double readyBesidesCaller(const SystemInfo::ProcessorUse& use)
{
    return std::max(0.0, double(use.runnable) - 1);
}

} // namespace

std::optional<double> OtherWork::busyProcessors(const std::optional<SystemInfo::ProcessorUse>& now)
{
    if (!now)
        return std::nullopt;
    if (!m_since || now->at < m_since->at) {
        m_since = now;
        m_last.reset();
        return readyBesidesCaller(*now);
    }
    const double window = now->at - m_since->at;
    if (window < kShortestWindow)
        return m_last ? *m_last : readyBesidesCaller(*now);
    const double others = (now->busySeconds - m_since->busySeconds) - (now->ownSeconds - m_since->ownSeconds);
    double busy = std::max(0.0, others / window);
    if (!std::isfinite(busy))
        busy = 0;
    if (window > kLongestWindow)
        busy = std::max(busy, readyBesidesCaller(*now));
    m_since = now;
    m_last = busy;
    return busy;
}

} // namespace veln
