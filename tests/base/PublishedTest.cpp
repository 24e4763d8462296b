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

TEST(PublishedTest, UpdateChangesInPlaceOnlyWhenNobodyWatches)
{
    // A subclass that counts its stores, as a setting writing itself through would.
    struct Counted : Published<std::vector<int>> {
        int stores = 0;
        void didStore(const std::vector<int>&) override { ++stores; }
    };
    Counted list;
    list.update([](std::vector<int>& v) { v.push_back(1); });
    EXPECT_EQ(list.get(), std::vector<int>{1});
    EXPECT_EQ(list.stores, 1) << "an unwatched change is still stored";

    std::vector<std::pair<std::vector<int>, std::vector<int>>> seen; // (delivered, stored at that moment)
    auto sub = list.subscribe([&](const std::vector<int>& v) {
        seen.emplace_back(v, list.get());
        if (v.size() == 2) // a change made while the last one is delivered waits its turn
            list.update([](std::vector<int>& w) { w.push_back(3); });
    });
    list.update([](std::vector<int>& v) { v.push_back(2); });
    const std::vector<std::pair<std::vector<int>, std::vector<int>>> expected{{{1, 2}, {1}}, {{1, 2, 3}, {1, 2}}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(list.get(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.stores, 3);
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

// A subscription kept longer than its value: the value's end releases the observer (and what it
// holds), and ending the subscription afterwards neither calls it nor touches the dead value
// (the address sanitizer catches a subscription that reaches into freed memory).
TEST(PublishedTest, SubscriptionMayOutliveThePublishedValue)
{
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    int calls = 0;
    Subscription sub;
    {
        Published<int> value;
        sub = value.subscribe([held, &calls](const int&) { ++calls; });
        held.reset();
        value = 1;
        EXPECT_EQ(calls, 1);
        EXPECT_FALSE(watch.expired()) << "the observer lives as long as the value";
    }
    EXPECT_TRUE(watch.expired()) << "the observer went with the value";
    EXPECT_TRUE(sub);
    sub.reset();
    EXPECT_FALSE(sub);
    EXPECT_EQ(calls, 1);

    // The same for the adaptors, whose subscriptions carry state of their own.
    test::TestLoop loop;
    Subscription later;
    Subscription debounced;
    {
        Published<int> value;
        later = deliverLater(value, [&calls](const int&) { ++calls; });
        debounced = debounce(value, Millis(10), [&calls](const int&) { ++calls; });
        value = 2;
    }
    loop.loop.runPending();
    loop.loop.advance(Millis(10));
    EXPECT_EQ(calls, 3) << "values assigned before the end are still delivered";
    later.reset();
    debounced.reset();
    EXPECT_FALSE(later);
    EXPECT_FALSE(debounced);
}

// An observer that assigns to the value it observes (a setting clamped by its own observer): the
// nested assignment waits for the outer one, every observer hears both in assignment order, and
// the nested value is the one that stays.
TEST(PublishedTest, AssignmentByAnObserverIsDeliveredAfterTheOneInProgress)
{
    Published<int> value(0);
    std::vector<std::string> heard;
    auto clamp = value.subscribe([&](const int& v) {
        heard.push_back("clamp " + std::to_string(v) + " stored " + std::to_string(value.get()));
        if (v > 10)
            value = 10;
    });
    auto later = value.subscribe([&](const int& v) {
        heard.push_back("later " + std::to_string(v) + " stored " + std::to_string(value.get()));
    });
    value = 50;
    EXPECT_EQ(value.get(), 10);
    EXPECT_EQ(heard, (std::vector<std::string>{"clamp 50 stored 0", "later 50 stored 0",
                                               "clamp 10 stored 50", "later 10 stored 50"}));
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
