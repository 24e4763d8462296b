#include "base/DebugLog.h"

#include "base/Environment.h"
#include "support/CapturedMirror.h"
#include "support/StderrCapture.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace veln {
namespace {

// Worker threads log while main runs the loop: every line arrives, each thread's lines in the order
// it wrote them, and the mirrors are safe to use from all threads at once.
TEST(DebugLogConcurrentTest, LinesFromManyThreadsAllArriveInPerThreadOrder)
{
    test::TestLoop t;
    test::CapturedMirror mirror;
    Environment::Override env(std::map<std::string, std::string>{{"TARNO_DEBUG_TAP", ""}});
    resetTarnoDebugEnabled();
    DebugLog::resetShared();
    test::StderrCapture err;

    constexpr int kThreads = 4;
    constexpr int kLines = 50;
    std::vector<std::thread> workers;
    for (int w = 0; w < kThreads; ++w) {
        workers.emplace_back([w] {
            for (int i = 0; i < kLines; ++i)
                logLine("w" + std::to_string(w) + " " + std::to_string(i));
        });
    }
    const bool done = t.loop.runUntil(
        [] { return DebugLog::shared().lines().size() == kThreads * kLines; }, Millis(10000));
    for (auto& worker : workers)
        worker.join();
    err.finish();
    ASSERT_TRUE(done) << "not every line reached the log";

    std::vector<int> next(kThreads, 0);
    for (const auto& line : DebugLog::shared().lines()) {
        const auto text = line.substr(14); // after "HH:mm:ss.SSS  "
        const int w = text[1] - '0';
        EXPECT_EQ(text, "w" + std::to_string(w) + " " + std::to_string(next[static_cast<std::size_t>(w)]));
        ++next[static_cast<std::size_t>(w)];
    }
    EXPECT_EQ(mirror.lines().size(), static_cast<std::size_t>(kThreads * kLines));
    DebugLog::resetShared();
    resetTarnoDebugEnabled();
}

} // namespace
} // namespace veln
