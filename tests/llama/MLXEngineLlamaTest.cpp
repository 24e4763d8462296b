// The MLX engine on the llama.cpp runtime and the tiny models, through a vision model list: the
// deterministic model's text in its own chat format, a long document fitted to the context, an
// image asked of a model without a projector, models that are not listed, and the benchmark.
#include "prediction/MLXEngine.h"

#include "base/DebugLog.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "prediction/EngineTestSupport.h"
#include "prediction/LlamaVisionRuntime.h"
#include "support/BmpFile.h"
#include "support/TestLoop.h"
#include "support/TinyModels.h"

#include <gtest/gtest.h>

#include <fstream>

namespace veln {
namespace {

using test::Reply;

const std::string kZuvo = "mlx-community/Qwen3-VL-2B-Instruct-4bit";
const std::string kVaro = "mlx-community/Qwen3-VL-4B-Instruct-8bit";
const std::string kDrume = "mlx-community/Qwen3-VL-8B-Instruct-4bit";

class MLXEngineLlamaTest : public ::testing::Test {
protected:
    MLXEngineLlamaTest()
    {
        DebugLog::resetShared();
        std::ofstream(folder.path / "vision-models.json")
            << R"({")" << kZuvo << R"(": {"model": ")" << TinyModels::kDeterministicPath << R"("},
                 ")" << kVaro << R"(": {"model": "Models/missing.gguf"},
                 "vision/tiny": {"model": ")" << TinyModels::kDeterministicPath << R"(", "projector": ")"
            << TinyModels::kProjectorPath << R"("}})";
        LlamaVisionRuntime::Options options;
        options.manifest = folder.path / "vision-models.json";
        // One thread: no spinning workers on a shared machine.
        options.systemInfo = std::make_shared<sim::SimulatedSystemInfo>(
            sim::SimulatedSystemInfo::Figures{16ull << 30, 8ull << 30, "Test CPU", 1, 1});
        engine = std::make_unique<MLXEngine>(kZuvo, std::make_shared<LlamaVisionRuntime>(options));
    }
    ~MLXEngineLlamaTest() override
    {
        engine.reset();
        DebugLog::resetShared();
    }

    MLXEngine::LoadOutcome load(const std::string& id)
    {
        Reply<MLXEngine::LoadOutcome> reply;
        engine->load(id, nullptr, reply.handler());
        return reply.value(testLoop.loop);
    }
    VisionReply predict(const std::string& typed)
    {
        Reply<VisionReply> reply;
        engine->predict("", typed, 24, reply.handler());
        return reply.value(testLoop.loop);
    }

    test::TestLoop testLoop;
    test::TempFolder folder;
    std::unique_ptr<MLXEngine> engine;
};

TEST_F(MLXEngineLlamaTest, TheListedModelAnswersInItsOwnChatFormat)
{
    ASSERT_FALSE(load(kZuvo).has_value());
    EXPECT_EQ(predict("Hi Sam, thanks for the "), (VisionReply{"great meeting next week!", std::nullopt}));

    // Far longer than the context: the end of the text is what the model sees.
    std::string document;
    while (document.size() < 60'000)
        document += "I wanted to follow up on our call about the quarterly numbers and the plan. ";
    EXPECT_EQ(predict(document + "Thanks for the ").text, "great meeting next week!");

    testLoop.loop.runPending();
    EXPECT_NE(DebugLog::shared().joined().find("has no counterpart on llama.cpp"), std::string::npos)
        << "the cache limit says once that it does nothing here";
}

TEST_F(MLXEngineLlamaTest, AnImageAskedOfAModelWithoutAProjectorFails)
{
    ASSERT_FALSE(load(kZuvo).has_value());
    Reply<VisionReply> reply;
    engine->describeScreen((folder.path / "shot.png").string(), 24, reply.handler());
    const auto answer = reply.value(testLoop.loop);
    EXPECT_EQ(answer.text, "");
    ASSERT_TRUE(answer.error.has_value());
    EXPECT_EQ(answer.error->kind, VisionRuntimeError::Kind::imageUnsupported);
}

TEST_F(MLXEngineLlamaTest, AModelWithAProjectorDescribesAScreenshot)
{
    ASSERT_FALSE(load("vision/tiny").has_value());
    RgbImage shot{64, 40, {}};
    for (int i = 0; i < 64 * 40; ++i)
        shot.pixels.insert(shot.pixels.end(), {std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(200)});
    test::writeBmp(folder.path / "shot.bmp", shot);
    struct Case {
        const char* name;
        std::string path;
        VisionReply expected;
    };
    const Case cases[] = {
        {"a screenshot", (folder.path / "shot.bmp").string(), {"great meeting next week!", std::nullopt}},
        {"not an image", folder.write("notes.png", 64).string(),
         {"", VisionRuntimeError{VisionRuntimeError::Kind::imageUnreadable, (folder.path / "notes.png").string()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Reply<VisionReply> reply;
        engine->describeScreen(c.path, 24, reply.handler());
        EXPECT_EQ(reply.value(testLoop.loop), c.expected);
    }
    EXPECT_EQ(predict("Hi Sam, thanks for the ").text, "great meeting next week!") << "text alone still works";
}

TEST_F(MLXEngineLlamaTest, UnlistedIdentifiersAndMissingFilesAreLoadErrors)
{
    struct Case {
        std::string id;
        std::string text;
    };
    const Case cases[] = {
        {kDrume, "No local model file is listed for " + kDrume + " in vision-models.json."},
        {kVaro, "The model file " + (folder.path / "Models/missing.gguf").string() + " is missing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const auto outcome = load(c.id);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->description(), c.text);
        EXPECT_FALSE(engine->isLoaded());
    }
}

TEST_F(MLXEngineLlamaTest, BenchmarkTimesRealGenerations)
{
    ASSERT_FALSE(load(kZuvo).has_value());
    Reply<std::optional<BenchmarkResult>> reply;
    engine->benchmark(2, "Veln Zuvo \u00B7 Balanced", reply.handler());
    const auto result = reply.value(testLoop.loop);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->runs, 2);
    EXPECT_EQ(result->engineLabel, "Apple MLX");
    EXPECT_GT(result->minMs, 0.0);
    EXPECT_LE(result->minMs, result->medianMs);
    EXPECT_LE(result->medianMs, result->maxMs);
}

TEST_F(MLXEngineLlamaTest, MemoryCountsTheLiveModelAndItsContextAndKeepsThePeak)
{
    const auto memory = [&] {
        Reply<VisionRuntimeMemory> reply;
        engine->memory(reply.handler());
        return reply.value(testLoop.loop);
    };
    EXPECT_EQ(memory(), VisionRuntimeMemory{});

    ASSERT_FALSE(load(kZuvo).has_value());
    const auto weights = memory();
    EXPECT_GT(weights.activeBytes, 0u);
    EXPECT_EQ(weights.cacheBytes, 0u) << "llama.cpp keeps no cache of freed buffers";
    EXPECT_EQ(weights.peakBytes, weights.activeBytes);

    predict("Hi Sam, thanks for the ");
    const auto working = memory();
    EXPECT_GT(working.activeBytes, weights.activeBytes) << "the context's state counts once it holds a turn";
    EXPECT_EQ(working.peakBytes, working.activeBytes);

    // Asking for another model drops the held one; the peak stays.
    ASSERT_TRUE(load(kVaro).has_value());
    const auto dropped = memory();
    EXPECT_EQ(dropped.activeBytes, 0u);
    EXPECT_EQ(dropped.peakBytes, working.peakBytes);
}

} // namespace
} // namespace veln
