#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veln {
namespace {

TEST(MainLoopTest, TimersFireInDueOrderAndEqualDueTimesKeepPostingOrder)
{
    test::TestLoop t;
    std::vector<std::string> order;
    t.loop.postAfter(Millis(30), [&] { order.push_back("c30"); });
    t.loop.postAfter(Millis(10), [&] { order.push_back("a10"); });
    t.loop.postAfter(Millis(10), [&] { order.push_back("b10"); });
    t.loop.post([&] { order.push_back("now"); });

    t.loop.advance(Millis(9));
    EXPECT_EQ(order, (std::vector<std::string>{"now"}));
    t.loop.advance(Millis(1));
    EXPECT_EQ(order, (std::vector<std::string>{"now", "a10", "b10"}));
    t.loop.advance(Millis(100));
    EXPECT_EQ(order, (std::vector<std::string>{"now", "a10", "b10", "c30"}));
}

TEST(MainLoopTest, TimerPostedByATimerRunsAtItsOwnDueTimeWithinOneAdvance)
{
    test::TestLoop t;
    std::vector<long> firedAt;
    auto origin = t.loop.now();
    auto stamp = [&] {
        firedAt.push_back(std::chrono::duration_cast<Millis>(t.loop.now() - origin).count());
    };
    t.loop.postAfter(Millis(10), [&] {
        stamp();
        t.loop.postAfter(Millis(15), stamp);
    });
    t.loop.advance(Millis(100));
    EXPECT_EQ(firedAt, (std::vector<long>{10, 25}));
}

TEST(MainLoopTest, RepeatingTimerKeepsCadenceAndStopsWhenHandleDies)
{
    test::TestLoop t;
    int ticks = 0;
    {
        Timer timer = t.loop.startTimer(Millis(100), [&] { ++ticks; }, TimerRepeat::repeating);
        t.loop.advance(Millis(350));
        EXPECT_EQ(ticks, 3);
        EXPECT_TRUE(timer.isActive());
    }
    t.loop.advance(Millis(1000));
    EXPECT_EQ(ticks, 3);
}

TEST(MainLoopTest, CancelledOneShotNeverFiresAndReportsInactive)
{
    test::TestLoop t;
    bool fired = false;
    Timer timer = t.loop.startTimer(Millis(50), [&] { fired = true; });
    timer.cancel();
    EXPECT_FALSE(timer.isActive());
    t.loop.advance(Millis(100));
    EXPECT_FALSE(fired);

    Timer done = t.loop.startTimer(Millis(5), [] {});
    t.loop.advance(Millis(5));
    EXPECT_FALSE(done.isActive());
}

TEST(MainLoopTest, RepeatingTimerMayCancelItselfFromItsTask)
{
    test::TestLoop t;
    int ticks = 0;
    Timer timer;
    timer = t.loop.startTimer(Millis(10), [&] {
        if (++ticks == 2)
            timer.cancel();
    }, TimerRepeat::repeating);
    t.loop.advance(Millis(100));
    EXPECT_EQ(ticks, 2);
}

TEST(MainLoopTest, RunUntilGivesUpAfterItsRealTimeout)
{
    test::TestLoop t;
    EXPECT_FALSE(t.loop.runUntil([] { return false; }, Millis(20)));
}

TEST(MainLoopTest, RealLoopWaitsForDelayedWork)
{
    MainLoop loop;
    auto start = std::chrono::steady_clock::now();
    loop.postAfter(Millis(20), [&] { loop.quit(0); });
    EXPECT_EQ(loop.run(), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, Millis(20));
}

} // namespace
} // namespace veln
