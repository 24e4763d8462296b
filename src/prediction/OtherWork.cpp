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
    // The tasks ready to run now count too, whatever the window: while the model computed, the
    // rest of the machine got fewer processors than it asked for, and its use alone would then
    // hand the next prediction the processors this one took from it.
    const double ready = readyBesidesCaller(*now);
    const double window = now->at - m_since->at;
    if (window < kShortestWindow)
        return std::max(m_last.value_or(0.0), ready);
    const double others = (now->busySeconds - m_since->busySeconds) - (now->ownSeconds - m_since->ownSeconds);
    double used = std::max(0.0, others / window);
    if (!std::isfinite(used))
        used = 0;
    m_since = now;
    m_last = used;
    return std::max(used, ready);
}

} // namespace veln
