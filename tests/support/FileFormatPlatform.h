// The simulated platform with the real image and document readers added, for tests that read
// files (documents, pasted images). Only programs that link the Linux facilities include it.
#pragma once

#include "platform/linux/LinuxPlatform.h"
#include "platform/sim/SimPlatform.h"

#include <memory>

namespace veln::test {

inline std::shared_ptr<sim::SimPlatform> simulatedPlatformReadingFiles()
{
    auto platform = sim::SimPlatform::make();
    linux_platform::addFileFormats(*platform);
    return platform;
}

} // namespace veln::test
