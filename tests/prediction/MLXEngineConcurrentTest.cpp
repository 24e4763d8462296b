// The MLX engine's threads under load on the scripted runtime: bursts of requests while loads of
// other models come and go, a benchmark in the middle, and the engine destroyed with work queued
// and a load held. Every reply must arrive exactly once and none may hang.
#include "prediction/MLXEngine.h"

#include "platform/sim/ScriptedVisionLanguageRuntime.h"
#include "prediction/EngineTestSupport.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(MLXEngineConcurrentTest, RequestsLoadsAndTeardownUnderLoad)
{
    test::TestLoop testLoop;
    auto runtime = std::make_shared<sim::ScriptedVisionLanguageRuntime>();
    runtime->setResponder([](const auto& turn) { return VisionReply{turn.hubID, std::nullopt}; });
    auto engine = std::make_unique<MLXEngine>("model-0", runtime);
    const std::vector<std::string> models = {"model-0", "model-1", "model-2"};

    int replies = 0;
    int wrongModel = 0;
    int expected = 0;
    for (int i = 0; i < 90; ++i) {
        const auto& wanted = models[std::size_t(i / 30)];
        if (i % 30 == 0 || i % 7 == 0) {
            ++expected;
            engine->load(wanted, [](double) {}, [&](auto) { ++replies; });
        }
        ++expected;
        engine->predict("", "text " + std::to_string(i), 24, [&, wanted](Completion<VisionReply>::Outcome outcome) {
            ++replies;
            // A reply is never made by another model than the one asked for when it was queued.
            if (outcome.ok() && !outcome.value().text.empty() && outcome.value().text != wanted)
                ++wrongModel;
        });
        if (i == 45) {
            ++expected;
            engine->benchmark(3, "bench", [&](auto) { ++replies; });
        }
        testLoop.loop.runPending();
    }
    ASSERT_TRUE(testLoop.loop.runUntil([&] { return replies == expected; }, Millis(30000)))
        << replies << " of " << expected << " replies arrived";
    EXPECT_EQ(wrongModel, 0);

    // Torn down with a load held in the runtime and requests queued behind it: the load is
    // cancelled, and every caller still hears something.
    runtime->setLoadGate(sim::ScriptedVisionLanguageRuntime::Gate::held);
    int late = 0;
    engine->load("model-9", nullptr, [&](auto) { ++late; });
    ASSERT_TRUE(runtime->waitForHeldLoads(1));
    for (int i = 0; i < 5; ++i)
        engine->rawGenerate("late", 24, [&](auto) { ++late; });
    engine.reset();
    ASSERT_TRUE(testLoop.loop.runUntil([&] { return late == 6; }, Millis(30000)));
}

} // namespace
} // namespace veln
