#include "base/Published.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veln {
namespace {

TEST(PublishedTest, ObserverSeesNewValueWhileStoreStillHoldsOldOne)
{
    Published<int> value(1);
    std::vector<std::pair<int, int>> seen; // (delivered, stored at that moment)
    auto sub = value.subscribe([&](const int& v) { seen.emplace_back(v, value.get()); });
    value = 2;
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 1}}));
    EXPECT_EQ(value.get(), 2);
}

TEST(PublishedTest, EveryAssignmentNotifiesEvenWhenEqualAndSubscribeDoesNotReplay)
{
    Published<std::string> value("a");
    int calls = 0;
    auto sub = value.subscribe([&](const std::string&) { ++calls; });
    EXPECT_EQ(calls, 0);
    value = "a";
    value = "a";
    EXPECT_EQ(calls, 2);
}

TEST(PublishedTest, DestroyedSubscriptionStopsDeliveryIncludingDuringNotification)
{
    Published<int> value;
    int first = 0, second = 0;
    Subscription subSecond;
    auto subFirst = value.subscribe([&](const int&) {
        ++first;
        subSecond.reset(); // the later observer is detached before its turn
    });
    subSecond = value.subscribe([&](const int&) { ++second; });
    value = 1;
    value = 2;
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    subFirst.reset();
    value = 3;
    EXPECT_EQ(first, 2);
}

TEST(PublishedTest, SubscriptionMayOutliveThePublishedValue)
{
    Subscription sub;
    {
        Published<int> value;
        sub = value.subscribe([](const int&) {});
    }
    sub.reset(); // must not touch freed memory
    SUCCEED();
}

TEST(PublishedTest, DebounceDeliversOnlyTheLastValueAfterQuietPeriod)
{
    test::TestLoop t;
    Published<int> value;
    std::vector<int> seen;
    auto sub = debounce(value, Millis(400), [&](const int& v) { seen.push_back(v); });
    value = 1;
    t.loop.advance(Millis(300));
    value = 2;
    t.loop.advance(Millis(399));
    EXPECT_TRUE(seen.empty());
    t.loop.advance(Millis(1));
    EXPECT_EQ(seen, (std::vector<int>{2}));
}

TEST(PublishedTest, DebounceDropsPendingValueWhenSubscriptionEnds)
{
    test::TestLoop t;
    Published<int> value;
    int calls = 0;
    auto sub = debounce(value, Millis(100), [&](const int&) { ++calls; });
    value = 1;
    sub.reset();
    t.loop.advance(Millis(500));
    EXPECT_EQ(calls, 0);
}

TEST(PublishedTest, DeliverLaterRunsAfterTheStoreHoldsTheValue)
{
    test::TestLoop t;
    Published<int> value(0);
    std::vector<std::pair<int, int>> seen;
    auto sub = deliverLater(value, [&](const int& v) { seen.emplace_back(v, value.get()); });
    value = 5;
    EXPECT_TRUE(seen.empty());
    t.loop.runPending();
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{5, 5}}));

    value = 6;
    sub.reset();
    t.loop.runPending();
    EXPECT_EQ(seen.size(), 1u);
}

} // namespace
} // namespace veln
