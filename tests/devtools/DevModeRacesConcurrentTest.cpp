// The race modes run in this process on the tiny deterministic model, computing on one thread: the
// engines' workers and the main loop meet in reloads under running generations, benchmarks under a
// summary loop, rounds of concurrent predictions and concurrent cold loads. Each run must reach its last line and end exactly once.
#include "devtools/EngineStress.h"
#include "devtools/MLXModes.h"

#include "platform/sim/SimulatedSystemInfo.h"
#include "prediction/LlamaVisionRuntime.h"
#include "prediction/ModelTiers.h"
#include "prediction/TempFolder.h"
#include "support/SharedInstances.h"
#include "support/TestLoop.h"
#include "support/TinyModels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace veln {
namespace {

class DevModeRacesConcurrentTest : public ::testing::Test {
protected:
    DevModeRacesConcurrentTest()
    {
        test::resetSharedInstances();
        std::filesystem::copy_file(TinyModels::kDeterministicPath, models.path / ModelTiers::ggufFileName(ModelChoice::zuvo));
        setup.out = &out;
        setup.err = &err;
        setup.makePredictionEngine = [folder = models.path] {
            return std::make_unique<PredictionEngine>(
                nullptr, PredictionEngine::Options{folder, oneProcessor(), FlashAttention::enabled});
        };
        std::ofstream(models.path / "vision-models.json")
            << R"({"mlx-community/Qwen3-VL-2B-Instruct-4bit": {"model": ")" << TinyModels::kDeterministicPath << R"("}})";
        setup.makeVisionRuntime = [manifest = models.path / "vision-models.json"] {
            LlamaVisionRuntime::Options options;
            options.manifest = manifest;
            options.systemInfo = oneProcessor();
            return std::make_shared<LlamaVisionRuntime>(options);
        };
    }
    ~DevModeRacesConcurrentTest() override
    {
        testLoop.loop.runPending();
        test::resetSharedInstances();
    }

    static std::shared_ptr<SystemInfo> oneProcessor()
    {
        return std::make_shared<sim::SimulatedSystemInfo>(
            sim::SimulatedSystemInfo::Figures{16ull << 30, 8ull << 30, "Test CPU", 1, 1});
    }

    // Runs the loop until the mode finished; its status, or nothing when it hung.
    std::optional<int> await(const std::optional<int>& status)
    {
        testLoop.loop.runUntil([&] { return status.has_value(); }, Millis(120000));
        return status;
    }

    test::TestLoop testLoop;
    test::TempFolder models;
    std::ostringstream out;
    std::ostringstream err;
    ModeSetup setup;
};

TEST_F(DevModeRacesConcurrentTest, ReloadsUnderRunningSummariesAndPredictionsSurvive)
{
    std::optional<int> status;
    EngineStress::runReloadRace(setup, 4, [&](int s) { status = s; });
    ASSERT_EQ(await(status), 0) << out.str();
    EXPECT_EQ(out.str(), "RELOADRACE: iter 1/4 survived\nRELOADRACE: iter 2/4 survived\nRELOADRACE: iter 3/4 survived\n"
                         "RELOADRACE: iter 4/4 survived\n"
                         "RELOADRACE: SURVIVED 4 reload-during-generation iterations \xE2\x9C\x93\n");
}

TEST_F(DevModeRacesConcurrentTest, BenchmarksUnderASummaryLoopSurvive)
{
    std::optional<int> status;
    EngineStress::runBenchRace(setup, [&](int s) { status = s; });
    ASSERT_EQ(await(status), 0) << out.str();
    std::istringstream lines(out.str());
    std::string line;
    for (int k = 1; k <= 3; ++k) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_TRUE(line.starts_with("BENCHRACE: bench " + std::to_string(k) + "/3 ok \xE2\x80\x94 median ")
                    && line.ends_with(" ms"))
            << line;
    }
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "BENCHRACE: SURVIVED benchmark-under-summarize \xE2\x9C\x93");
    EXPECT_FALSE(std::getline(lines, line));
}

TEST_F(DevModeRacesConcurrentTest, RoundsOfSixPredictionsOnOneMLXEngineSurvive)
{
    std::optional<int> status;
    MLXModes::runMLXRace(setup, 3, [&](int s) { status = s; });
    ASSERT_EQ(await(status), 0) << out.str();
    EXPECT_EQ(out.str(), "MLXRACE round 1/3 ok\nMLXRACE round 2/3 ok\nMLXRACE round 3/3 ok\n"
                         "MLXRACE: SURVIVED 3 rounds of 6 concurrent predicts \xE2\x9C\x93\n");
}

TEST_F(DevModeRacesConcurrentTest, ConcurrentColdLoadsShareOneLoadAndThenPredict)
{
    std::optional<int> status;
    MLXModes::runMLXLoadRace(setup, 6, [&](int s) { status = s; });
    ASSERT_EQ(await(status), 0) << out.str();
    EXPECT_NE(out.str().find("MLXLOADRACE: 6/6 load() calls returned without throwing\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("MLXLOADRACE: SURVIVED 6 concurrent cold load()s + predict \xE2\x9C\x93\n"), std::string::npos);
}

} // namespace
} // namespace veln
