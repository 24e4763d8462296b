#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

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

// What a timer's task holds (a store, a window) must go when the timer is cancelled, not at its
// due time, for one-shot and repeating timers alike, whether cancelled or dropped.
TEST(MainLoopTest, CancellingATimerReleasesWhatItsTaskCapturedAtOnce)
{
    struct Case {
        const char* name;
        TimerRepeat repeat;
        bool cancelByDestroying;
    };
    const Case cases[] = {
        {"one-shot, cancel()", TimerRepeat::once, false},
        {"one-shot, handle destroyed", TimerRepeat::once, true},
        {"repeating, cancel()", TimerRepeat::repeating, false},
        {"repeating, handle destroyed", TimerRepeat::repeating, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestLoop t;
        auto captured = std::make_shared<int>(7);
        std::weak_ptr<int> watch = captured;
        std::optional<Timer> timer = t.loop.startTimer(Millis(10'000), [held = std::move(captured)] {}, c.repeat);
        if (c.repeat == TimerRepeat::repeating) {
            t.loop.advance(Millis(10'000)); // it ran once and still holds its task
            ASSERT_FALSE(watch.expired());
        }
        if (c.cancelByDestroying)
            timer.reset();
        else
            timer->cancel();
        EXPECT_TRUE(watch.expired()) << "the task's captures outlived the cancellation";
    }
}

TEST(MainLoopTest, TasksAreMovedNotCopiedAndMayOwnMoveOnlyValues)
{
    test::TestLoop t;
    auto owned = std::make_unique<int>(3);
    int seen = 0;
    t.loop.post([value = std::move(owned), &seen] { seen = *value; });
    Timer timer = t.loop.startTimer(Millis(5), [value = std::make_unique<int>(4), &seen] { seen += *value; },
                                    TimerRepeat::repeating);
    t.loop.advance(Millis(10));
    EXPECT_EQ(seen, 3 + 4 + 4);
}

// Work that outlives a test's loop (a reply from an executor, a late HTTP answer) may still post
// to it: the task is dropped, never run, and nothing touches the freed loop.
TEST(MainLoopTest, APosterOutlivesItsLoopAndDropsWhatIsPostedAfterwards)
{
    MainLoop::Poster poster;
    auto captured = std::make_shared<int>(1);
    std::weak_ptr<int> watch = captured;
    bool ran = false;
    {
        test::TestLoop t;
        poster = t.loop.poster();
        ASSERT_TRUE(poster.post([] {}));
        // Queued but never run: destroyed with the loop.
        t.loop.postAfter(Millis(1000), [held = std::move(captured)] {});
    }
    EXPECT_TRUE(watch.expired()) << "tasks still queued at the loop's end are destroyed";
    EXPECT_FALSE(poster.post([&ran] { ran = true; }));
    EXPECT_FALSE(ran);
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
