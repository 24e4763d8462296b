#include "prediction/ComputeThreads.h"

#include <algorithm>
#include <cmath>

namespace veln::ComputeThreads {

int idleMachine(int performanceCores)
{
    return std::clamp(performanceCores, 1, kMaximum);
}

int forOtherWork(int performanceCores, int processorCount, std::optional<double> otherBusy)
{
    const int idle = idleMachine(performanceCores);
    if (!otherBusy || !std::isfinite(*otherBusy) || *otherBusy < 0)
        return idle;
    const double free = double(std::max(processorCount, 1)) - *otherBusy;
    return std::clamp(int(std::lround(std::max(free, 0.0))), 1, idle);
}

} // namespace veln::ComputeThreads
