#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace veln {
namespace {

TEST(MainLoopConcurrentTest, PostsFromAnotherThreadRunOnMainInOrder)
{
    test::TestLoop t;
    std::vector<int> seen;
    std::vector<bool> onMain;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            t.loop.post([&, i] {
                seen.push_back(i);
                onMain.push_back(t.loop.isMainThread());
            });
    });
    worker.join();
    ASSERT_TRUE(t.loop.runUntil([&] { return seen.size() == 100; }, Millis(5000)))
        << "posts from the worker never arrived";
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[static_cast<size_t>(i)], i);
    EXPECT_EQ(std::count(onMain.begin(), onMain.end(), false), 0);
}

// A condition on another thread's state, with nothing posted to main, is still seen long before
// the time-out.
TEST(MainLoopConcurrentTest, RunUntilSeesAConditionThatNoPostAnnounces)
{
    test::TestLoop t;
    std::atomic<bool> flag{false};
    std::thread worker([&] { flag = true; });
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(t.loop.runUntil([&] { return flag.load(); }, Millis(60000)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << "waited for the time-out";
    worker.join();
}

TEST(MainLoopConcurrentTest, RunReturnsTheCodeGivenToQuitFromAnotherThread)
{
    MainLoop loop;
    std::thread stopper([&] { loop.post([&] { loop.quit(3); }); });
    EXPECT_EQ(loop.run(), 3);
    stopper.join();
}

} // namespace
} // namespace veln
