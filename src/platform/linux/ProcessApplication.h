// The application object of the real process: the simulated desktop's application whose
// endProcess() really ends the process (flush every stream, then _exit). Main thread.
#pragma once

#include "platform/sim/SimApplication.h"

namespace veln::linux_platform {

class ProcessApplication final : public sim::SimApplication {
public:
    using sim::SimApplication::SimApplication;
    [[noreturn]] void endProcess(int status) override;
};

} // namespace veln::linux_platform
