// The coordinator against the threads around it, over several rounds: keys arrive from the event
// tap's thread while the engine's worker streams an answer, and the coordinator is destroyed while
// that answer may still be on its way. Whatever arrives after the coordinator is gone records
// nothing, and nothing races (this suite also runs under the thread sanitizer).
#include "coordinator/CoordinatorFixture.h"

#include "coordinator/PredictionLog.h"

namespace veln {
namespace {

using CoordinatorConcurrentTest = test::CoordinatorFixture;

TEST_F(CoordinatorConcurrentTest, AnAnswerThatOutlivesTheCoordinatorDoesNothing)
{
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        desktop->setFieldText(field, "");
        start();
        modelSays(std::vector<std::string>(64, " on"));
        type("See you at the");
        t.loop.advance(AppCoordinator::debounceDelay); // the request is posted...
        t.loop.runPending();                           // ...and handed to the engine's worker
        desktop->typeText("x");                        // a key from the tap's thread meanwhile
        ASSERT_TRUE(desktop->waitForEvents());
        t.loop.runPending();
        const auto recorded = PredictionLog::shared().records().size();
        coordinator.reset();
        settle();
        EXPECT_EQ(PredictionLog::shared().records().size(), recorded) << "an answer recorded after teardown";
    }
}

} // namespace
} // namespace veln
