// The engine's threads under load on the scripted stand-in: streams started and dropped while the
// worker generates, a reload in the middle, setters interleaved, and the engine destroyed with work
// still queued. Every stream must finish exactly once and no reply may hang.
#include "prediction/PredictionEngine.h"

#include "base/DebugLog.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "prediction/EngineTestSupport.h"
#include "prediction/ScriptedLlama.h"
#include "support/TestLoop.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(PredictionEngineConcurrentTest, StreamsCancellationsReloadAndTeardownUnderLoad)
{
    test::TestLoop testLoop;
    test::resetSharedInstances();
    test::TempFolder models;
    models.write("Qwen3-VL-2B-Instruct-Q8_0.gguf", 10);
    auto runtime = std::make_unique<test::ScriptedRuntime>();
    auto state = runtime->state;
    std::vector<test::ScriptStep> script;
    for (int i = 0; i < 4000; ++i)
        script.push_back(test::step(i % 7 == 6 ? "." : " w"));
    state->setScript(script);
    auto engine = std::make_unique<PredictionEngine>(
        std::move(runtime), PredictionEngine::Options{models.path, std::make_shared<sim::SimulatedSystemInfo>()});

    test::Reply<PredictionEngine::LoadOutcome> load;
    engine->load(ModelChoice::zuvo, load.handler());

    int finished = 0;
    int elements = 0;
    std::vector<PredictionStream> kept;
    std::string left = "Start";
    for (int i = 0; i < 60; ++i) {
        left += i % 3 ? "a" : " ";
        engine->setActivity(i % 2 ? "writing in Mail" : "");
        auto handle = engine->predictStream(
            TypingContext{left, std::int64_t(left.size()), "app", "", false}, [&](const std::string&) { ++elements; },
            [&] { ++finished; });
        if (i % 4 == 0)
            kept.push_back(std::move(handle));
        if (i == 30) {
            engine->reload(ModelChoice::zuvo, [](auto) {});
        }
        testLoop.loop.runPending();
    }
    ASSERT_TRUE(testLoop.loop.runUntil([&] { return finished == 60; }, Millis(30000)))
        << "only " << finished << " streams finished";
    EXPECT_FALSE(load.value(testLoop.loop).has_value());

    // Queued work answers "withdrawn" when the engine goes away mid-run.
    test::Reply<std::string> late;
    for (int i = 0; i < 5; ++i)
        kept.push_back(engine->predictStream(TypingContext{left, 1, "app", "", false}, nullptr, [&] { ++finished; }));
    engine->predict(TypingContext{left, 1, "app", "", false}, CancellationToken(), late.handler());
    engine.reset();
    late.wait(testLoop.loop);
    ASSERT_TRUE(testLoop.loop.runUntil([&] { return finished == 65; }, Millis(30000)));
    test::resetSharedInstances();
}

} // namespace
} // namespace veln
