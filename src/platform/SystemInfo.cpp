#include "platform/SystemInfo.h"

#include <algorithm>

namespace veln {

int SystemInfo::performanceCoresOrFallback() const
{
    if (auto cores = performanceCoreCount(); cores && *cores > 0)
        return *cores;
    return std::max(1, processorCount() - 2);
}

} // namespace veln
