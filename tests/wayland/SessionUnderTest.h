// The test program's one Wayland session with its private IBus daemon: started on the first test
// that asks and stopped after the last test of the program. Test thread.
#pragma once

#include "wayland/WestonSession.h"

#include <memory>

namespace veln::test {

struct SessionUnderTest {
    std::unique_ptr<WestonSession> weston = std::make_unique<WestonSession>();
};

SessionUnderTest& sessionUnderTest();

} // namespace veln::test
