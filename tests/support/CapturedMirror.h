// Catches what logLine() mirrors to the system log under TARNO_DEBUG_TAP, for one test: installs
// itself as the mirror and puts the previous one back (none) when it goes. Lines may arrive from
// any thread.
#pragma once

#include "base/DebugLog.h"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace veln::test {

class CapturedMirror {
public:
    CapturedMirror()
    {
        std::lock_guard lock(mutex());
        storage().clear();
        setSystemLogMirror(&capture);
    }
    ~CapturedMirror() { setSystemLogMirror(nullptr); }
    CapturedMirror(const CapturedMirror&) = delete;
    CapturedMirror& operator=(const CapturedMirror&) = delete;

    void clear()
    {
        std::lock_guard lock(mutex());
        storage().clear();
    }
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(mutex());
        return storage();
    }

private:
    static void capture(std::string_view line)
    {
        std::lock_guard lock(mutex());
        storage().emplace_back(line);
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& storage()
    {
        static std::vector<std::string> lines;
        return lines;
    }
};

} // namespace veln::test
