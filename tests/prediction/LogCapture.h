// Collects the diagnostic lines written while one test case runs.
#pragma once

#include "app/DebugLog.h"

#include <string>
#include <vector>

namespace veln::test {

class LogCapture {
public:
    LogCapture() { shimLines().clear(); }
    std::vector<std::string> lines() const { return shimLines(); }
};

} // namespace veln::test
