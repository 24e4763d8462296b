// The order in which applications were launched, read from each process's start time in /proc:
// both real workspaces list their running applications in it. Any thread.
#pragma once

#include "platform/Workspace.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace veln::x11 {

// When the process started, in clock ticks after boot; nothing once it is gone.
std::optional<unsigned long long> processStartTime(std::int32_t pid);

// The applications oldest first; those whose process is gone are left out.
std::vector<RunningApplication> inLaunchOrder(std::vector<RunningApplication> applications);

} // namespace veln::x11
