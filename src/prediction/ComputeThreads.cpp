#include "prediction/ComputeThreads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace veln::ComputeThreads {

int idleMachine(int performanceCores)
{
    return std::clamp(performanceCores, 1, kMaximum);
}

int forLoad(int performanceCores, int processorCount, std::optional<double> load)
{
    const int idle = idleMachine(performanceCores);
    if (!load || !std::isfinite(*load) || *load < 0)
        return idle;
    const int free = int(std::floor(double(std::max(processorCount, 1)) - *load));
    return std::clamp(free, 1, idle);
}

std::optional<double> loadAverage()
{
    double load = 0;
    if (getloadavg(&load, 1) != 1)
        return std::nullopt;
    return load;
}

} // namespace veln::ComputeThreads
