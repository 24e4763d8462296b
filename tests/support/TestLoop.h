// A main loop on a virtual clock, installed as the process's main loop for one test.
#pragma once

#include "base/MainLoop.h"

#include <memory>

namespace veln::test {

class TestLoop {
public:
    TestLoop()
        : clock(std::make_shared<VirtualClock>())
        , loop(clock)
    {
        m_previous = MainLoop::installed();
        MainLoop::install(&loop);
    }
    ~TestLoop()
    {
        loop.runPending();
        MainLoop::install(m_previous);
    }
    TestLoop(const TestLoop&) = delete;
    TestLoop& operator=(const TestLoop&) = delete;

    std::shared_ptr<VirtualClock> clock;
    MainLoop loop;

private:
    MainLoop* m_previous = nullptr;
};

} // namespace veln::test
