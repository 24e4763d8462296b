// The coordinator's view of the two engines: which one the user default selects, how a request
// reaches each (the MLX one loads the tier's model on demand, asks only while still wanted, and
// cleans its reply), and what a load reports on the way.
#include "prediction/PredictionBackends.h"

#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/ScriptedHttpClient.h"
#include "platform/sim/ScriptedVisionLanguageRuntime.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "prediction/EngineTestSupport.h"
#include "prediction/ScriptedLlama.h"
#include "support/TestLoop.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

using test::Reply;
using test::step;
using Stage = ModelLoadReport::Stage;

const std::string kZuvo = "mlx-community/Qwen3-VL-2B-Instruct-4bit";
const std::string kVaro = "mlx-community/Qwen3-VL-4B-Instruct-8bit";

TypingContext mailTyping(std::string left, std::string right = "")
{
    return TypingContext{left, std::int64_t(left.size()), "com.example.mail", std::move(right), false};
}

class PredictionBackendTest : public ::testing::Test {
protected:
    PredictionBackendTest()
    {
        auto info = std::make_shared<sim::SimulatedSystemInfo>();
        auto figures = info->figures();
        figures.cpuBrand = "Apple M4 Pro";
        info->setFigures(figures);
        platform->systemInfo = info;
        platform->http = http;
        InferenceRuntime::resetChip();

        auto scripted = std::make_unique<test::ScriptedRuntime>();
        llamaState = scripted->state;
        llama = std::make_unique<PredictionEngine>(std::move(scripted),
                                                   PredictionEngine::Options{models.path, info, FlashAttention::enabled});
        vision->setResponder([](const auto&) { return VisionReply{" the report by Friday", std::nullopt}; });
        mlx = std::make_unique<MLXEngine>(kZuvo, vision);
        ModelDownloader::Settings downloads;
        downloads.modelsDirectory = models.path;
        downloads.hubBase = "http://127.0.0.1:9";
        downloads.http = http;
        backends = std::make_unique<PredictionBackends>(*llama, *mlx, downloads);
    }
    ~PredictionBackendTest() override
    {
        vision->setLoadGate(sim::ScriptedVisionLanguageRuntime::Gate::open);
        vision->setGenerationGate(sim::ScriptedVisionLanguageRuntime::Gate::open);
        backends.reset();
        mlx.reset();
        llama.reset();
        InferenceRuntime::resetChip();
    }

    struct Heard {
        std::vector<std::string> elements;
        int finished = 0;
    };
    Heard request(PredictionBackend& backend, PredictionRequest r, std::function<bool()> stillWanted = nullptr)
    {
        Heard heard;
        auto stream = backend.predict(
            std::move(r), std::move(stillWanted), [&](const std::string& s) { heard.elements.push_back(s); },
            [&] { ++heard.finished; });
        EXPECT_TRUE(testLoop.loop.runUntil([&] { return heard.finished > 0; }, Millis(20000)));
        testLoop.loop.runPending();
        return heard;
    }
    PredictionBackend::LoadOutcome load(PredictionBackend& backend, ModelChoice tier, std::vector<Stage>* stages = nullptr,
                                        std::vector<double>* progress = nullptr)
    {
        ModelLoadReport report;
        report.onStage = [stages](Stage s) {
            if (stages)
                stages->push_back(s);
        };
        report.onProgress = [progress](double p) {
            if (progress)
                progress->push_back(p);
        };
        Reply<PredictionBackend::LoadOutcome> reply;
        backend.load(tier, report, reply.handler());
        return reply.value(testLoop.loop);
    }

    test::TestLoop testLoop;
    std::shared_ptr<Platform> platform = sim::SimPlatform::make();
    ScopedPlatform scoped{platform};
    std::shared_ptr<sim::ScriptedHttpClient> http = std::make_shared<sim::ScriptedHttpClient>();
    test::TempFolder models;
    std::shared_ptr<test::ScriptedLlamaState> llamaState;
    std::unique_ptr<PredictionEngine> llama;
    std::shared_ptr<sim::ScriptedVisionLanguageRuntime> vision = std::make_shared<sim::ScriptedVisionLanguageRuntime>();
    std::unique_ptr<MLXEngine> mlx;
    std::unique_ptr<PredictionBackends> backends;
};

TEST_F(PredictionBackendTest, TheUserDefaultSelectsTheEngineAtEveryCall)
{
    struct Case {
        const char* name;
        std::optional<std::string> stored;
        InferenceRuntime::Backend expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, InferenceRuntime::Backend::llama},
        {"mlx", "mlx", InferenceRuntime::Backend::mlx},
        {"llama", "llama", InferenceRuntime::Backend::llama},
        {"anything else", "MLX", InferenceRuntime::Backend::llama},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            platform->defaults->set("inferenceBackend", *c.stored);
        else
            platform->defaults->remove("inferenceBackend");
        EXPECT_EQ(backends->selected().kind(), c.expected);
    }
}

TEST_F(PredictionBackendTest, AnMLXRequestLoadsTheTiersModelThenCleansTheReply)
{
    auto& backend = backends->get(InferenceRuntime::Backend::mlx);
    const auto heard = request(backend, {mailTyping("Let me send you"), "Writing to Ann in Mail.", "", ModelChoice::varo});
    EXPECT_EQ(vision->loadsStarted(), std::vector<std::string>{kVaro});
    ASSERT_EQ(vision->turns().size(), 1u);
    const auto turn = vision->turns().front();
    EXPECT_EQ(turn.prompt, MLXEngine::predictionPrompt("Writing to Ann in Mail.", "Let me send you"));
    EXPECT_EQ(turn.parameters.maxTokens, 24);
    EXPECT_EQ(heard.elements, std::vector<std::string>{" the report by Friday"}) << "one element, cleaned, spaced after the typed word";
    EXPECT_EQ(heard.finished, 1);

    // Held already: asked at once, without another load.
    request(backend, {mailTyping("Let me send you"), "", "", ModelChoice::varo});
    EXPECT_EQ(vision->loadsStarted().size(), 1u);
    EXPECT_EQ(vision->turns().size(), 2u);
}

TEST_F(PredictionBackendTest, AnMLXRequestEndsEmptyWhenNoLongerWantedOrCancelledOrTheLoadFailed)
{
    auto& backend = backends->get(InferenceRuntime::Backend::mlx);
    struct Case {
        const char* name;
        bool wanted;
        bool loadFails;
        std::vector<std::string> elements;
        std::size_t turns;
    };
    const Case cases[] = {
        {"predictions switched off during the load: the model is not asked", false, false, {}, 0},
        {"a failed load: asked all the same, the engine answers empty", true, true, {""}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tier = c.loadFails ? ModelChoice::drume : ModelChoice::zuvo;
        if (c.loadFails)
            vision->failLoads(std::string(ModelTiers::mlxModelID(tier)),
                              VisionRuntimeError{VisionRuntimeError::Kind::notListed, "x"});
        const auto before = vision->turns().size();
        const auto heard = request(backend, {mailTyping("Hello"), "", "", tier}, [&] { return c.wanted; });
        EXPECT_EQ(heard.elements, c.elements);
        EXPECT_EQ(heard.finished, 1);
        EXPECT_EQ(vision->turns().size() - before, c.turns);
    }

    // A request whose stream is dropped hears nothing more but still finishes.
    vision->setGenerationGate(sim::ScriptedVisionLanguageRuntime::Gate::held);
    Heard heard;
    {
        auto stream = backend.predict({mailTyping("Hello"), "", "", ModelChoice::zuvo}, nullptr,
                                      [&](const std::string& s) { heard.elements.push_back(s); },
                                      [&] { ++heard.finished; });
        // Once the load's answer has been handled on main, the request is on the engine's thread.
        ASSERT_TRUE(testLoop.loop.runUntil([&] { return mlx->isLoaded(kZuvo); }, Millis(20000)));
        ASSERT_TRUE(vision->waitForHeldTurns(1));
    }
    vision->setGenerationGate(sim::ScriptedVisionLanguageRuntime::Gate::open);
    ASSERT_TRUE(testLoop.loop.runUntil([&] { return heard.finished > 0; }, Millis(20000)));
    EXPECT_TRUE(heard.elements.empty());
    EXPECT_EQ(heard.finished, 1);
}

TEST_F(PredictionBackendTest, ALlamaRequestStreamsWithTheBriefAsContext)
{
    models.write("Qwen3-VL-2B-Instruct-Q8_0.gguf", 1'000'000);
    auto& backend = backends->get(InferenceRuntime::Backend::llama);
    ASSERT_EQ(load(backend, ModelChoice::zuvo), std::nullopt);
    llamaState->setScript({step(" the"), step(" report"), step("."), test::endOfGeneration()});
    const auto heard = request(backend, {mailTyping("Let me send you"), "Writing to Ann in Mail.", "", ModelChoice::zuvo});
    EXPECT_EQ(heard.elements, (std::vector<std::string>{" the report", " the report."}));
    EXPECT_EQ(heard.finished, 1);
    ASSERT_FALSE(llamaState->tokenized.empty());
    EXPECT_NE(llamaState->tokenized.back().find("Writing to Ann in Mail.\nLet me send you"), std::string::npos);
}

TEST_F(PredictionBackendTest, LoadsReportTheirStagesAndErrors)
{
    // llama.cpp: the file is there, so only the load follows; a second tier replaces the first.
    models.write("Qwen3-VL-2B-Instruct-Q8_0.gguf", 1'000'000);
    models.write("Qwen3VL-4B-Instruct-Q4_K_M.gguf", 1'000'000);
    auto& llamaBackend = backends->get(InferenceRuntime::Backend::llama);
    std::vector<Stage> stages;
    EXPECT_EQ(load(llamaBackend, ModelChoice::zuvo, &stages), std::nullopt);
    EXPECT_EQ(stages, (std::vector<Stage>{Stage::downloading, Stage::loading}));
    EXPECT_EQ(load(llamaBackend, ModelChoice::varo), std::nullopt);
    EXPECT_EQ(llama->currentChoice(), ModelChoice::varo);
    // Missing, and the hub answers 404: the download's own text.
    HttpResponse notFound;
    notFound.status = 404;
    http->respond("http://127.0.0.1:9" + std::string(ModelTiers::hubPath(ModelChoice::drume)), notFound);
    EXPECT_EQ(load(llamaBackend, ModelChoice::drume), "Model download failed (HTTP 404).");
    EXPECT_EQ(llama->currentChoice(), ModelChoice::varo) << "what was held stays";

    // MLX: one stage, progress heard on main, and the runtime's error text.
    auto& mlxBackend = backends->get(InferenceRuntime::Backend::mlx);
    vision->setProgress({0.5, 1.0});
    stages.clear();
    std::vector<double> progress;
    EXPECT_EQ(load(mlxBackend, ModelChoice::varo, &stages, &progress), std::nullopt);
    testLoop.loop.runPending();
    EXPECT_EQ(stages, std::vector<Stage>{Stage::downloading});
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0}));
    EXPECT_TRUE(mlx->isLoaded(kVaro));
    vision->failLoads(std::string(ModelTiers::mlxModelID(ModelChoice::drume)),
                      VisionRuntimeError{VisionRuntimeError::Kind::modelFileMissing, "/m/drume.gguf"});
    EXPECT_EQ(load(mlxBackend, ModelChoice::drume), "The model file /m/drume.gguf is missing.");
}

TEST_F(PredictionBackendTest, AnMLXLoadAnswersOnTheLoopItWasAskedOn)
{
    // The load is asked while another loop is installed, which is then replaced; its progress and
    // its answer, made on the engine's thread, must not reach the loop installed at that moment.
    vision->setProgress({0.5, 1.0});
    vision->setLoadGate(sim::ScriptedVisionLanguageRuntime::Gate::held);
    MainLoop earlier;
    MainLoop::install(&earlier);
    std::vector<double> progress;
    std::optional<PredictionBackend::LoadOutcome> outcome;
    ModelLoadReport report;
    report.onProgress = [&](double p) { progress.push_back(p); };
    backends->get(InferenceRuntime::Backend::mlx).load(ModelChoice::zuvo, report, [&](auto result) {
        outcome = result.ok() ? result.value() : PredictionBackend::LoadOutcome("failed");
    });
    MainLoop::install(&testLoop.loop);
    ASSERT_TRUE(vision->waitForHeldLoads(1));
    vision->setLoadGate(sim::ScriptedVisionLanguageRuntime::Gate::open);
    // Runs without being installed: only what was posted to it arrives.
    EXPECT_TRUE(earlier.runUntil([&] { return outcome.has_value(); }, Millis(5000)));
    testLoop.loop.runPending();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, std::nullopt) << "loaded";
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0})) << "heard on the loop it was asked on, in order, before the answer";
}

TEST_F(PredictionBackendTest, BenchmarksGoToTheEngineWithTheirNames)
{
    auto& mlxBackend = backends->get(InferenceRuntime::Backend::mlx);
    ASSERT_EQ(load(mlxBackend, ModelChoice::zuvo), std::nullopt);
    Reply<std::optional<BenchmarkResult>> reply;
    mlxBackend.benchmark(2, "Veln Zuvo \u00B7 Balanced", reply.handler());
    const auto result = reply.value(testLoop.loop);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->engineLabel, "Apple MLX");
    EXPECT_EQ(result->modelName, "Veln Zuvo \u00B7 Balanced");

    Reply<std::optional<BenchmarkResult>> empty;
    backends->get(InferenceRuntime::Backend::llama).benchmark(2, "ignored", empty.handler());
    EXPECT_FALSE(empty.value(testLoop.loop).has_value()) << "no llama.cpp model loaded";
}

} // namespace
} // namespace veln
