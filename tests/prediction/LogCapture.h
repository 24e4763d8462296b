// Collects the diagnostic lines written while one test case runs: a main loop on a virtual clock
// and a fresh debug log for the case; lines() hands back the messages without their stamps.
#pragma once

#include "base/DebugLog.h"
#include "support/TestLoop.h"

#include <string>
#include <vector>

namespace veln::test {

class LogCapture {
public:
    LogCapture() { DebugLog::resetShared(); }
    ~LogCapture() { DebugLog::resetShared(); }

    std::vector<std::string> lines()
    {
        m_loop.loop.runPending();
        std::vector<std::string> out;
        // Each line is "HH:mm:ss.SSS" and two spaces before the message.
        for (const auto& line : DebugLog::shared().lines.get())
            out.push_back(line.substr(14));
        return out;
    }

private:
    TestLoop m_loop;
};

} // namespace veln::test
