// The MLX engine's rules on the scripted runtime: one shared load, a new model dropping the old one,
// chained generations where overtaken requests answer "", the exact prompts, reasoning stripped,
// and the benchmark.
#include "prediction/MLXEngine.h"

#include "platform/sim/ScriptedVisionLanguageRuntime.h"
#include "prediction/EngineTestSupport.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace veln {
namespace {

using test::Reply;
using Gate = sim::ScriptedVisionLanguageRuntime::Gate;

const std::string kZuvo = "mlx-community/Qwen3-VL-2B-Instruct-4bit";
const std::string kVaro = "mlx-community/Qwen3-VL-4B-Instruct-8bit";
const std::string kDrume = "mlx-community/Qwen3-VL-8B-Instruct-4bit";

// The typed text of a prediction turn, read back from its prompt.
std::string typedOf(const sim::ScriptedVisionLanguageRuntime::Turn& turn)
{
    return turn.prompt.text.substr(turn.prompt.trimmableOffset, turn.prompt.trimmableLength);
}

class MLXEngineTest : public ::testing::Test {
protected:
    MLXEngineTest()
    {
        runtime->setResponder([](const sim::ScriptedVisionLanguageRuntime::Turn& turn) {
            return VisionReply{" next for " + typedOf(turn) + " ", std::nullopt};
        });
        engine = std::make_unique<MLXEngine>(kZuvo, runtime);
    }
    ~MLXEngineTest() override
    {
        runtime->setLoadGate(Gate::open);
        runtime->setGenerationGate(Gate::open);
        engine.reset();
    }

    MLXEngine::LoadOutcome load(std::optional<std::string> id = std::nullopt)
    {
        Reply<MLXEngine::LoadOutcome> reply;
        engine->load(std::move(id), nullptr, reply.handler());
        return reply.value(testLoop.loop);
    }
    VisionReply predict(const std::string& typed, const std::string& context = "")
    {
        Reply<VisionReply> reply;
        engine->predict(context, typed, 24, reply.handler());
        return reply.value(testLoop.loop);
    }
    // Starts `count` predictions back to back while the first one is held in the runtime, then
    // lets everything run; the answers in call order.
    std::vector<std::string> burst(int count)
    {
        runtime->setGenerationGate(Gate::held);
        std::vector<Reply<VisionReply>> replies(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            engine->predict("", "request " + std::to_string(i + 1), 24, replies[std::size_t(i)].handler());
            if (i == 0) {
                EXPECT_TRUE(runtime->waitForHeldTurns(1)) << "the first request never started";
            }
        }
        runtime->setGenerationGate(Gate::open);
        std::vector<std::string> answers;
        for (auto& r : replies)
            answers.push_back(r.value(testLoop.loop).text);
        return answers;
    }

    test::TestLoop testLoop;
    std::shared_ptr<sim::ScriptedVisionLanguageRuntime> runtime = std::make_shared<sim::ScriptedVisionLanguageRuntime>();
    std::unique_ptr<MLXEngine> engine;
};

TEST_F(MLXEngineTest, ANewEngineSetsTheCacheLimitAndAnswersEmptyWithoutAModel)
{
    EXPECT_EQ(runtime->cacheLimits(), std::vector<std::uint64_t>{67108864});
    EXPECT_EQ(engine->modelID(), kZuvo);
    EXPECT_FALSE(engine->isLoaded());
    const auto answer = predict("Hello");
    EXPECT_EQ(answer, VisionReply{}) << "no model: an empty text and no error";
    Reply<std::optional<BenchmarkResult>> bench;
    engine->benchmark(3, "Veln Zuvo \u00B7 Balanced", bench.handler());
    EXPECT_FALSE(bench.value(testLoop.loop).has_value());
    EXPECT_TRUE(runtime->turns().empty()) << "nothing is queued without a model";
    EXPECT_TRUE(runtime->loadsStarted().empty());
}

TEST_F(MLXEngineTest, ConcurrentLoadsShareOneRuntimeLoad)
{
    runtime->setProgress({0.25, 0.5, 1.0});
    runtime->setLoadGate(Gate::held);
    std::vector<double> firstProgress;
    std::vector<double> secondProgress;
    std::thread::id progressThread;
    Reply<MLXEngine::LoadOutcome> first;
    Reply<MLXEngine::LoadOutcome> second;
    engine->load(kZuvo, [&](double p) { firstProgress.push_back(p); progressThread = std::this_thread::get_id(); },
                 first.handler());
    engine->load(std::nullopt, [&](double p) { secondProgress.push_back(p); }, second.handler());
    ASSERT_TRUE(runtime->waitForHeldLoads(1));
    EXPECT_FALSE(engine->isLoaded());
    runtime->setLoadGate(Gate::open);
    EXPECT_FALSE(first.value(testLoop.loop).has_value());
    EXPECT_FALSE(second.value(testLoop.loop).has_value());
    EXPECT_EQ(runtime->loadsStarted(), std::vector<std::string>{kZuvo});
    EXPECT_EQ(firstProgress, (std::vector<double>{0.25, 0.5, 1.0}));
    EXPECT_TRUE(secondProgress.empty()) << "only the caller that started the load hears its progress";
    EXPECT_NE(progressThread, std::this_thread::get_id());
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_TRUE(engine->isLoaded(kZuvo));
    EXPECT_FALSE(engine->isLoaded(kVaro));

    // With a model held, a load of the same model or of no model in particular answers at once.
    EXPECT_FALSE(load().has_value());
    EXPECT_FALSE(load(kZuvo).has_value());
    EXPECT_EQ(runtime->loadsStarted().size(), 1u);
}

TEST_F(MLXEngineTest, AFailedLoadReachesEveryCallerAndTheNextLoadStartsAfresh)
{
    const VisionRuntimeError missing{VisionRuntimeError::Kind::notListed, kVaro};
    runtime->failLoads(kVaro, missing);
    runtime->setLoadGate(Gate::held);
    Reply<MLXEngine::LoadOutcome> first;
    Reply<MLXEngine::LoadOutcome> second;
    engine->load(kVaro, nullptr, first.handler());
    engine->load(kVaro, nullptr, second.handler());
    ASSERT_TRUE(runtime->waitForHeldLoads(1));
    runtime->setLoadGate(Gate::open);
    EXPECT_EQ(first.value(testLoop.loop), missing);
    EXPECT_EQ(second.value(testLoop.loop), missing);
    EXPECT_EQ(missing.description(),
              "No local model file is listed for " + kVaro + " in vision-models.json.");
    EXPECT_FALSE(engine->isLoaded());

    runtime->failLoads(kVaro, std::nullopt);
    EXPECT_FALSE(load().has_value());
    EXPECT_EQ(runtime->loadsStarted(), (std::vector<std::string>{kVaro, kVaro}));
    EXPECT_TRUE(engine->isLoaded(kVaro));
}

TEST_F(MLXEngineTest, AnotherModelDropsTheHeldOneAndForgetsThePendingLoad)
{
    ASSERT_FALSE(load().has_value());
    runtime->setLoadGate(Gate::held);
    Reply<MLXEngine::LoadOutcome> varo;
    engine->load(kVaro, nullptr, varo.handler());
    EXPECT_FALSE(engine->isLoaded()) << "the old model is dropped at once";
    EXPECT_EQ(engine->modelID(), kVaro);
    EXPECT_EQ(predict("Meanwhile"), VisionReply{});
    ASSERT_TRUE(runtime->waitForHeldLoads(1));

    // A third model while the second still loads: that load is cancelled and its caller told so.
    Reply<MLXEngine::LoadOutcome> drume;
    engine->load(kDrume, nullptr, drume.handler());
    EXPECT_EQ(varo.value(testLoop.loop), (VisionRuntimeError{VisionRuntimeError::Kind::superseded, ""}));
    runtime->setLoadGate(Gate::open);
    EXPECT_FALSE(drume.value(testLoop.loop).has_value());
    EXPECT_TRUE(engine->isLoaded(kDrume));
    predict("Then");
    EXPECT_EQ(runtime->turns().back().hubID, kDrume);
}

TEST_F(MLXEngineTest, ALoadThatFinishesAfterAnotherModelWasAskedForIsDiscarded)
{
    runtime->setLoadGate(Gate::held);
    Reply<MLXEngine::LoadOutcome> varo;
    engine->load(kVaro, nullptr, varo.handler());
    ASSERT_TRUE(runtime->waitForHeldLoads(1));
    runtime->setLoadGate(Gate::open);
    ASSERT_TRUE(runtime->waitForFinishedLoads(1));
    // The finished load's answer has not reached main yet when another model is asked for.
    Reply<MLXEngine::LoadOutcome> drume;
    engine->load(kDrume, nullptr, drume.handler());
    EXPECT_EQ(varo.value(testLoop.loop), (VisionRuntimeError{VisionRuntimeError::Kind::superseded, ""}));
    EXPECT_FALSE(drume.value(testLoop.loop).has_value());
    EXPECT_TRUE(engine->isLoaded(kDrume));
    predict("Whose model");
    EXPECT_EQ(runtime->turns().back().hubID, kDrume) << "the held model belongs to the identifier asked for";
}

TEST_F(MLXEngineTest, QueuedRequestsOvertakenByNewerOnesAnswerEmpty)
{
    ASSERT_FALSE(load().has_value());
    struct Case {
        const char* name;
        int count;
        std::vector<std::string> generated;
    };
    const Case cases[] = {
        {"three back to back", 3, {"request 1", "request 3"}},
        {"a burst of ten", 10, {"request 1", "request 10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = runtime->turns().size();
        const auto answers = burst(c.count);
        std::vector<std::string> generated;
        for (std::size_t i = before; i < runtime->turns().size(); ++i)
            generated.push_back(typedOf(runtime->turns()[i]));
        EXPECT_EQ(generated, c.generated);
        for (int i = 0; i < c.count; ++i) {
            const bool ran = i == 0 || i == c.count - 1;
            EXPECT_EQ(answers[std::size_t(i)], ran ? "next for request " + std::to_string(i + 1) : "") << i;
        }
    }
    // Nothing in the way: a lone request runs.
    EXPECT_EQ(predict("alone").text, "next for alone");
}

TEST_F(MLXEngineTest, GenerationsAndLoadsRunOnTheEnginesOwnThread)
{
    ASSERT_FALSE(load().has_value());
    predict("one");
    predict("two");
    const auto turns = runtime->turns();
    ASSERT_EQ(turns.size(), 2u);
    EXPECT_NE(turns[0].thread, std::this_thread::get_id());
    EXPECT_EQ(turns[0].thread, turns[1].thread);
    EXPECT_EQ(runtime->loadThreads().front(), turns[0].thread);
}

TEST_F(MLXEngineTest, AModelDroppedWhileARequestWaitsAnswersItEmpty)
{
    ASSERT_FALSE(load().has_value());
    runtime->setGenerationGate(Gate::held);
    Reply<VisionReply> running;
    Reply<VisionReply> waiting;
    engine->predict("", "running", 24, running.handler());
    ASSERT_TRUE(runtime->waitForHeldTurns(1));
    engine->predict("", "waiting", 24, waiting.handler());
    Reply<MLXEngine::LoadOutcome> varo;
    engine->load(kVaro, nullptr, varo.handler());
    runtime->setGenerationGate(Gate::open);
    EXPECT_EQ(running.value(testLoop.loop).text, "next for running") << "a started generation runs to its end";
    EXPECT_EQ(waiting.value(testLoop.loop), VisionReply{});
    EXPECT_FALSE(varo.value(testLoop.loop).has_value());
    EXPECT_EQ(runtime->turns().size(), 1u);
}

TEST_F(MLXEngineTest, PromptsAreByteExact)
{
    EXPECT_EQ(MLXEngine::systemPrompt.size(), 381u);
    EXPECT_EQ(MLXEngine::noThink, " /no_think");
    EXPECT_EQ(MLXEngine::screenInstruction.size(), 119u);
    const std::array<std::size_t, 4> pieceSizes = {44, 54, 60, 49};
    for (std::size_t i = 0; i < pieceSizes.size(); ++i)
        EXPECT_EQ(MLXEngine::fewShot[i].size(), pieceSizes[i]) << i;

    const std::string head = std::string(MLXEngine::systemPrompt)
        + "\n\nExamples (Next is ONLY the continuation):\nText: I will be there at\nNext: the front desk by noon\n"
          "Text: Thank you so much for\nNext: your help with the report\nText: Apologies for the\nNext: delay in my "
          "reply\n\n";
    struct Case {
        const char* name;
        std::string context;
        std::string typed;
        std::string expected;
    };
    const Case cases[] = {
        {"no context, no Context line", "", "See you at", head + "Text: See you at\nNext: /no_think"},
        {"with a brief", "Replying to Ann in Mail.", "Thanks for",
         head + "Context: Replying to Ann in Mail.\nText: Thanks for\nNext: /no_think"},
    };
    ASSERT_FALSE(load().has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prompt = MLXEngine::predictionPrompt(c.context, c.typed);
        EXPECT_EQ(prompt.text, c.expected);
        EXPECT_EQ(prompt.text.substr(prompt.trimmableOffset, prompt.trimmableLength), c.typed);
        predict(c.typed, c.context);
        const auto turn = runtime->turns().back();
        EXPECT_EQ(turn.prompt, prompt);
        EXPECT_FALSE(turn.image.has_value());
        EXPECT_EQ(turn.parameters, (VisionGenerationParameters{24, 0.3f, 1.0f, std::nullopt, 512, 512}));
    }

    Reply<VisionReply> screen;
    engine->describeScreen("/tmp/shot.png", 40, screen.handler());
    EXPECT_TRUE(screen.value(testLoop.loop).ok());
    const auto turn = runtime->turns().back();
    EXPECT_EQ(turn.prompt.text, "In one short phrase, say what the user is doing on this screen and the specific "
                                "product or content they are looking at. /no_think");
    EXPECT_EQ(turn.prompt.trimmableLength, 0u);
    EXPECT_EQ(turn.image, std::filesystem::path("/tmp/shot.png"));
    EXPECT_EQ(turn.parameters.maxTokens, 40);

    Reply<std::string> raw;
    engine->rawGenerate("exactly this", 7, raw.handler());
    raw.value(testLoop.loop);
    EXPECT_EQ(runtime->turns().back().prompt, (VisionPrompt{"exactly this", 0, 0}));
}

TEST_F(MLXEngineTest, ReasoningAndThinkingSwitchesAreStripped)
{
    struct Case {
        const char* raw;
        const char* stripped;
        const char* answered; // after the engine's trim
    };
    const Case cases[] = {
        {"<think>plan</think> the meeting /no_think", " the meeting ", "the meeting"},
        {"the meeting<think>\u2026", "the meeting", "the meeting"},
        {"go now<|channel>x", "go now", "go now"},
        {"a</think>b</think>c", "b<>c", "b<>c"}, // the second tag loses its "/think" like any other
        {"one /nothink two /think three", "one  two  three", "one  two  three"},
        {"\n  plain text\t\n", "\n  plain text\t\n", "plain text"},
    };
    ASSERT_FALSE(load().has_value());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(MLXEngine::stripReasoning(c.raw), c.stripped);
        runtime->setResponder([&](const auto&) { return VisionReply{c.raw, std::nullopt}; });
        EXPECT_EQ(predict("x").text, c.answered);
    }
}

TEST_F(MLXEngineTest, GenerationFailuresReachTheCallerExceptThroughRawGenerate)
{
    ASSERT_FALSE(load().has_value());
    const VisionRuntimeError failure{VisionRuntimeError::Kind::imageUnsupported, ""};
    runtime->setResponder([&](const auto&) { return VisionReply{"partial", failure}; });
    EXPECT_EQ(predict("Hello"), (VisionReply{"", failure}));
    Reply<VisionReply> screen;
    engine->describeScreen("/tmp/shot.png", 24, screen.handler());
    EXPECT_EQ(screen.value(testLoop.loop).error, failure);
    Reply<std::string> raw;
    engine->rawGenerate("anything", 24, raw.handler());
    EXPECT_EQ(raw.value(testLoop.loop), "");
}

TEST_F(MLXEngineTest, BenchmarkWarmsUpThenTimesTheOpeningsInTurn)
{
    ASSERT_FALSE(load().has_value());
    Reply<std::optional<BenchmarkResult>> reply;
    engine->benchmark(3, "Veln Zuvo \u00B7 Balanced", reply.handler());
    const auto result = reply.value(testLoop.loop);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->runs, 3);
    EXPECT_EQ(result->engineLabel, "Apple MLX");
    EXPECT_EQ(result->modelName, "Veln Zuvo \u00B7 Balanced");
    std::vector<std::string> openings;
    for (const auto& turn : runtime->turns()) {
        openings.push_back(typedOf(turn));
        EXPECT_EQ(turn.parameters.maxTokens, 24);
        EXPECT_EQ(turn.prompt.text.find("Context: "), std::string::npos);
    }
    EXPECT_EQ(openings, (std::vector<std::string>{"The quick brown fox ", "I wanted to follow up on ",
                                                  "The quick brown fox ", "I wanted to follow up on ",
                                                  "Thanks so much for "}));

    struct Case {
        const char* name;
        int runs;
        VisionReply timedAnswer;
    };
    const Case cases[] = {
        {"no runs", 0, {"fine", std::nullopt}},
        {"a timed run that failed", 2, {"", VisionRuntimeError{VisionRuntimeError::Kind::generationFailed, "x"}}},
        {"a timed run that produced nothing", 2, {"<think>only a plan</think>", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int turn = 0;
        runtime->setResponder([&](const auto&) {
            return ++turn <= 2 ? VisionReply{"warm", std::nullopt} : c.timedAnswer;
        });
        Reply<std::optional<BenchmarkResult>> none;
        engine->benchmark(c.runs, "model", none.handler());
        EXPECT_FALSE(none.value(testLoop.loop).has_value());
    }
}

TEST_F(MLXEngineTest, BenchmarkFiguresComeFromTheSortedTimes)
{
    struct Case {
        std::vector<double> times;
        double avg, min, max, median;
    };
    const Case cases[] = {
        {{40}, 40, 40, 40, 40},
        {{30, 10}, 20, 10, 30, 30}, // an even count takes the upper middle
        {{50, 10, 30}, 30, 10, 50, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.times.size());
        const auto result = MLXEngine::benchmarkResult(c.times, "m");
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->runs, int(c.times.size()));
        EXPECT_DOUBLE_EQ(result->avgMs, c.avg);
        EXPECT_DOUBLE_EQ(result->minMs, c.min);
        EXPECT_DOUBLE_EQ(result->maxMs, c.max);
        EXPECT_DOUBLE_EQ(result->medianMs, c.median);
    }
    EXPECT_FALSE(MLXEngine::benchmarkResult({}, "m").has_value());
}

} // namespace
} // namespace veln
