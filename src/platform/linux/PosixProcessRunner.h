// Runs outside programs on Linux with posix_spawn: the argument vector goes straight to the
// program, which runs in its own process group so that a time-out ends everything it started.
// Stateless; safe from any thread (each run waits for its own child only).
#pragma once

#include "platform/ProcessRunner.h"

namespace veln::linux_platform {

class PosixProcessRunner final : public ProcessRunner {
public:
    ProcessResult run(const ProcessRequest& request) override;
};

} // namespace veln::linux_platform
