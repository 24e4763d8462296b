// Model management through the coordinator: the launch load, coalesced reloads, the memory
// monitor, failures in the runtime status, the one ready notice and the benchmark slot.
#include "coordinator/CoordinatorFixture.h"

#include "coordinator/ModelReloads.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "platform/sim/ScriptedHttpClient.h"
#include "platform/sim/SimNotificationCenter.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "prediction/ModelTiers.h"
#include "state/ModelAllocator.h"
#include "state/NotificationManager.h"
#include "state/RuntimeStatus.h"

namespace veln {
namespace {

using test::CoordinatorFixture;
using ModelState = RuntimeStatus::ModelState;

class ModelReloadsTest : public CoordinatorFixture {
protected:
    ModelReloadsTest()
    {
        for (auto tier : {ModelChoice::varo, ModelChoice::drume})
            writeModelFile(tier);
    }

    void setFreeMemory(double gigabytes)
    {
        auto& info = static_cast<sim::SimulatedSystemInfo&>(*platform->systemInfo);
        auto figures = info.figures();
        figures.availableMemoryBytes = static_cast<std::uint64_t>(gigabytes * (1ull << 30));
        info.setFigures(figures);
    }
    std::vector<std::string> loadedFiles()
    {
        std::lock_guard lock(llama->mutex);
        std::vector<std::string> names;
        for (const auto& path : llama->loadedPaths)
            names.push_back(std::filesystem::path(path).filename().string());
        return names;
    }
    // The hub answers model downloads with 503 until `hubServes` is set, then with a model file;
    // `downloadsAt` holds the virtual time of every download asked.
    void scriptHub()
    {
        static_cast<sim::ScriptedHttpClient&>(*platform->http).setFallback([this](const HttpRequest& request) {
            HttpResponse response;
            if (!request.url.ends_with(".gguf")) {
                response.status = 404;
                return response;
            }
            downloadsAt.push_back(t.loop.now());
            response.status = hubServes ? 200 : 503;
            response.body = hubServes ? std::string(1'000'001, 'g') : "busy";
            return response;
        });
    }
    void removeModelFile(ModelChoice tier)
    {
        std::filesystem::remove(root() / "data" / "Tarno" / "Models" / ModelTiers::ggufFileName(tier));
    }
    std::vector<SteadyTime> downloadsAt;
    bool hubServes = false;

    std::size_t readyNotices()
    {
        std::size_t count = 0;
        for (const auto& notice : static_cast<sim::SimNotificationCenter&>(*platform->notifications).delivered())
            count += notice.title == "Veln ready" ? 1 : 0;
        return count;
    }
};

TEST_F(ModelReloadsTest, TheLaunchLoadsOnceAndAnnouncesItOnce)
{
    NotificationManager::requestAuthorization(); // the launch asks before the coordinator starts
    start();
    EXPECT_EQ(loadedFiles(), std::vector<std::string>{"Qwen3-VL-2B-Instruct-Q8_0.gguf"});
    EXPECT_EQ(RuntimeStatus::shared().modelState(), ModelState::ready());
    EXPECT_EQ(coordinator->models().activeModel(), ModelChoice::zuvo);
    ASSERT_EQ(readyNotices(), 1u);
    const auto& notice = static_cast<sim::SimNotificationCenter&>(*platform->notifications).delivered().back();
    EXPECT_EQ(notice.body, "Veln Zuvo \u00B7 Balanced loaded \u2014 start typing.");
    EXPECT_TRUE(logged("model: zuvo (launch) · " + ModelAllocator::summary(ModelChoice::zuvo)));

    SettingsStore::shared().autoModelByRAM = false;
    SettingsStore::shared().model = ModelChoice::varo;
    settle();
    EXPECT_EQ(coordinator->models().activeModel(), ModelChoice::varo);
    EXPECT_EQ(readyNotices(), 1u) << "only the first load is announced";
}

TEST_F(ModelReloadsTest, ABurstOfRequestsFoldsIntoOneMorePass)
{
    start();
    SettingsStore::shared().autoModelByRAM = false;
    settle();
    const auto before = loadedFiles().size();

    // Loads wait until released, so the requests arrive while one runs.
    auto release = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(llama->mutex);
        llama->onLoad = [release] {
            while (!release->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
    }
    auto& settings = SettingsStore::shared();
    settings.model = ModelChoice::varo;
    t.loop.runPending();
    ASSERT_TRUE(coordinator->models().reloadInFlight());
    settings.model = ModelChoice::drume;
    settings.model = ModelChoice::zuvo;
    t.loop.runPending();
    EXPECT_TRUE(coordinator->models().reloadPending());
    release->store(true);
    settle();

    const auto files = loadedFiles();
    ASSERT_EQ(files.size(), before + 2) << "three requests load twice";
    EXPECT_EQ(files[before], "Qwen3VL-4B-Instruct-Q4_K_M.gguf");
    EXPECT_EQ(files[before + 1], "Qwen3-VL-2B-Instruct-Q8_0.gguf") << "the extra pass reads the latest setting";
    EXPECT_FALSE(coordinator->models().reloadInFlight());
    EXPECT_EQ(coordinator->models().activeModel(), ModelChoice::zuvo);
}

TEST_F(ModelReloadsTest, TheMemoryMonitorFollowsTheFreeMemoryOnlyInAutomaticMode)
{
    SettingsStore::shared().model = ModelChoice::drume;
    setFreeMemory(64);
    start();
    ASSERT_EQ(coordinator->models().activeModel(), ModelChoice::drume);

    setFreeMemory(2);
    advance(Millis(30'000));
    EXPECT_EQ(coordinator->models().activeModel(), ModelChoice::drume) << "not within 60 s of the switch";
    advance(Millis(60'000));
    EXPECT_EQ(coordinator->models().activeModel(), ModelChoice::zuvo);

    SettingsStore::shared().autoModelByRAM = false;
    settle();
    EXPECT_EQ(coordinator->models().activeModel(), ModelChoice::drume) << "off: the user's tier, whatever the memory";
    setFreeMemory(1);
    advance(Millis(120'000));
    EXPECT_EQ(coordinator->models().activeModel(), ModelChoice::drume);
}

TEST_F(ModelReloadsTest, AFailedDownloadShowsItsTextAndKeepsTheModelTheEngineHolds)
{
    start();
    SettingsStore::shared().autoModelByRAM = false;
    settle();
    std::filesystem::remove(root() / "data" / "Tarno" / "Models" / "Qwen3VL-4B-Instruct-Q4_K_M.gguf");
    platform->defaults->set("modelHubBaseURL", "http://127.0.0.1:1"); // the scripted client answers nothing there
    SettingsStore::shared().model = ModelChoice::varo;
    settle();
    EXPECT_EQ(RuntimeStatus::shared().modelState().kind(), ModelState::Kind::error);
    EXPECT_EQ(coordinator->models().activeModel(), ModelChoice::zuvo) << "the engine still serves zuvo";
}

TEST_F(ModelReloadsTest, AFailedReplacementLeavesNoActiveModelSoTheNextPassLoadsAgain)
{
    start();
    SettingsStore::shared().autoModelByRAM = false;
    settle();
    {
        std::lock_guard lock(llama->mutex);
        llama->loadFails = true;
    }
    SettingsStore::shared().model = ModelChoice::varo;
    settle();
    EXPECT_EQ(RuntimeStatus::shared().modelState().kind(), ModelState::Kind::error);
    EXPECT_NE(RuntimeStatus::shared().modelState().message().find("llama.cpp failed to load GGUF"), std::string::npos);
    EXPECT_FALSE(coordinator->models().activeModel()) << "the engine let go of zuvo";
    EXPECT_FALSE(RuntimeStatus::shared().activeModel());

    {
        std::lock_guard lock(llama->mutex);
        llama->loadFails = false;
    }
    SettingsStore::shared().model = ModelChoice::zuvo;
    settle();
    EXPECT_EQ(coordinator->models().activeModel(), ModelChoice::zuvo) << "the same tier as before loads again";
    EXPECT_EQ(RuntimeStatus::shared().modelState(), ModelState::ready());
}

// Automatic model choice off and on: the memory monitor must not shorten the pauses either.
class ModelRetryTest : public ModelReloadsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ModelRetryTest, AFailedLaunchDownloadIsTriedAgainAfterAGrowingPause)
{
    setFreeMemory(64);
    SettingsStore::shared().model = ModelChoice::zuvo;
    SettingsStore::shared().autoModelByRAM = GetParam();
    removeModelFile(ModelChoice::zuvo);
    scriptHub();
    start();
    ASSERT_EQ(downloadsAt.size(), 1u);
    EXPECT_EQ(RuntimeStatus::shared().modelState().kind(), ModelState::Kind::error);

    for (const int pause : {30, 60, 120, 240, 480, 600, 600}) {
        SCOPED_TRACE(pause);
        const std::size_t before = downloadsAt.size();
        advance(Millis(pause * 1000 - 1000));
        EXPECT_EQ(downloadsAt.size(), before) << "not before the pause is over";
        advance(Millis(1000));
        ASSERT_EQ(downloadsAt.size(), before + 1);
        EXPECT_EQ(downloadsAt[before] - downloadsAt[before - 1], Millis(pause * 1000));
        EXPECT_EQ(RuntimeStatus::shared().modelState().kind(), ModelState::Kind::error);
    }

    hubServes = true;
    advance(Millis(600'000));
    EXPECT_EQ(RuntimeStatus::shared().modelState(), ModelState::ready());
    EXPECT_EQ(coordinator->models().activeModel(), ModelChoice::zuvo);
    EXPECT_TRUE(logged("model: zuvo (retry) · " + ModelAllocator::summary(ModelChoice::zuvo)));
    const std::size_t served = downloadsAt.size();
    advance(Millis(1'800'000));
    EXPECT_EQ(downloadsAt.size(), served) << "a loaded model is not fetched again";
    EXPECT_FALSE(coordinator->models().retryWaiting());
}

INSTANTIATE_TEST_SUITE_P(AutomaticChoice, ModelRetryTest, ::testing::Bool());

TEST_F(ModelReloadsTest, ASettingThatNamesTheModelTriesAtOnceAndStartsThePausesAgain)
{
    SettingsStore::shared().autoModelByRAM = false;
    removeModelFile(ModelChoice::zuvo);
    removeModelFile(ModelChoice::varo);
    scriptHub();
    start();
    advance(Millis(30'000));
    advance(Millis(60'000));
    ASSERT_EQ(downloadsAt.size(), 3u) << "launch, then after 30 s and 60 s";
    advance(Millis(50'000)); // 70 s before the next try

    SettingsStore::shared().model = ModelChoice::varo;
    settle();
    ASSERT_EQ(downloadsAt.size(), 4u) << "the new tier is fetched at once";
    EXPECT_EQ(downloadsAt[3] - downloadsAt[2], Millis(50'000));
    advance(Millis(30'000));
    ASSERT_EQ(downloadsAt.size(), 5u) << "the pauses start again from 30 s";

    // Back to a tier whose file is there by now: it loads, and the tries end.
    writeModelFile(ModelChoice::zuvo);
    SettingsStore::shared().model = ModelChoice::zuvo;
    settle();
    EXPECT_EQ(coordinator->models().activeModel(), ModelChoice::zuvo);
    EXPECT_FALSE(coordinator->models().retryWaiting());
    advance(Millis(1'200'000));
    EXPECT_EQ(downloadsAt.size(), 5u);
}

TEST_F(ModelReloadsTest, TheBenchmarkSlotRunsOneAtATime)
{
    start();
    auto& status = RuntimeStatus::shared();
    ASSERT_TRUE(status.runBenchmark);
    status.runBenchmark();
    EXPECT_TRUE(status.benchmarkRunning());
    status.runBenchmark(); // pressed again while it runs: nothing
    settle();
    EXPECT_FALSE(status.benchmarkRunning());
    ASSERT_TRUE(status.lastBenchmark());
    EXPECT_EQ(status.lastBenchmark()->runs, ModelReloads::benchmarkRuns);
}

} // namespace
} // namespace veln
