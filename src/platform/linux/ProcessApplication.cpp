#include "platform/linux/ProcessApplication.h"

#include <cstdio>
#include <unistd.h>

namespace veln::linux_platform {

void ProcessApplication::endProcess(int status)
{
    std::fflush(nullptr);
    ::_exit(status);
}

} // namespace veln::linux_platform
