// The test program's one Wayland session with its private IBus daemon: started on the first test
// that asks and stopped after the last test of the program. Test thread.
#pragma once

#include "ibus/IBusSession.h"
#include "wayland/WestonSession.h"

#include <memory>

namespace veln::test {

struct SessionUnderTest {
    IBusSession ibus;
    // Null when the daemon did not start.
    std::unique_ptr<WestonSession> weston;
};

SessionUnderTest& sessionUnderTest();

} // namespace veln::test
