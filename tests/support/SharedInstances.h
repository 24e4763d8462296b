// Drops every process-wide instance at once (settings, runtime status, stores, logs, uploaders),
// so that a test starts from fresh ones and leaves none behind for the next. Main thread.
#pragma once

#include "base/SharedInstance.h"

namespace veln::test {

inline void resetSharedInstances()
{
    SharedInstances::resetAll();
}

} // namespace veln::test
