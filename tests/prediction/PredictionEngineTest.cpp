// The prediction engine's lifecycle, request set-up, streaming, summary and benchmark rules, driven
// by the scripted llama.cpp stand-in.
#include "prediction/PredictionEngine.h"

#include "base/DebugLog.h"
#include "base/Environment.h"
#include "base/Text.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "prediction/ComputeThreads.h"
#include "prediction/EngineTestSupport.h"
#include "prediction/PredictionPrompt.h"
#include "prediction/ScriptedLlama.h"
#include "prediction/ScreenSummary.h"
#include "support/TestLoop.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>
#include <thread>

namespace veln {
namespace {

using test::endOfGeneration;
using test::Reply;
using test::step;

using test::typing;

class PredictionEngineTest : public ::testing::Test {
protected:
    PredictionEngineTest()
    {
        test::resetSharedInstances();
        auto runtime = std::make_unique<test::ScriptedRuntime>();
        state = runtime->state;
        PredictionEngine::Options options;
        options.modelsDirectory = models.path;
        options.systemInfo = systemInfo;
        engine = std::make_unique<PredictionEngine>(std::move(runtime), options);
    }
    ~PredictionEngineTest() override
    {
        engine.reset();
        test::resetSharedInstances();
    }

    PredictionEngine::LoadOutcome load(ModelChoice choice)
    {
        Reply<PredictionEngine::LoadOutcome> reply;
        engine->load(choice, reply.handler());
        return reply.value(testLoop.loop);
    }
    PredictionEngine::LoadOutcome loadPath(const std::string& path = "/models/any.gguf")
    {
        Reply<PredictionEngine::LoadOutcome> reply;
        engine->loadGGUF(path, reply.handler());
        return reply.value(testLoop.loop);
    }
    std::string predict(const TypingContext& context)
    {
        Reply<std::string> reply;
        engine->predict(context, CancellationToken(), reply.handler());
        return reply.value(testLoop.loop);
    }
    test::CollectedStream stream(const TypingContext& context)
    {
        test::CollectedStream collected;
        auto handle = engine->predictStream(
            context, [&](const std::string& s) { collected.elements.push_back(s); }, [&] { ++collected.finished; });
        EXPECT_TRUE(testLoop.loop.runUntil([&] { return collected.finished > 0; }, Millis(20000)));
        testLoop.loop.runPending();
        return collected;
    }
    std::string debugLines()
    {
        testLoop.loop.runPending();
        return DebugLog::shared().joined();
    }

    test::TestLoop testLoop;
    test::TempFolder models;
    std::shared_ptr<sim::SimulatedSystemInfo> systemInfo = std::make_shared<sim::SimulatedSystemInfo>();
    std::shared_ptr<test::ScriptedLlamaState> state;
    std::unique_ptr<PredictionEngine> engine;
};

TEST_F(PredictionEngineTest, TierFileResolutionAndErrors)
{
    const auto tarno = models.write("override.gguf", 10);
    struct Case {
        const char* name;
        std::optional<std::string> tarnoGGUF;
        bool tierFilePresent;
        std::optional<std::string> expectedPath;
    };
    const auto own = (models.path / "Qwen3VL-4B-Instruct-Q4_K_M.gguf").string();
    const Case cases[] = {
        {"no file, no override", std::nullopt, false, std::nullopt},
        {"override names a missing file", (models.path / "missing.gguf").string(), false, std::nullopt},
        {"override names a folder", models.path.string(), false, std::nullopt},
        {"override names a file", tarno.string(), false, tarno.string()},
        {"the tier's own file wins", tarno.string(), true, own},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::string> env;
        if (c.tarnoGGUF)
            env["TARNO_GGUF"] = *c.tarnoGGUF;
        Environment::Override override(env);
        if (c.tierFilePresent)
            models.write("Qwen3VL-4B-Instruct-Q4_K_M.gguf", 10);
        state->loadedPaths.clear();

        Reply<PredictionEngine::LoadOutcome> reply;
        engine->reload(ModelChoice::varo, reply.handler());
        const auto outcome = reply.value(testLoop.loop);
        if (c.expectedPath) {
            EXPECT_FALSE(outcome.has_value());
            EXPECT_EQ(state->loadedPaths, std::vector<std::string>{*c.expectedPath});
            EXPECT_EQ(engine->currentChoice(), ModelChoice::varo);
            EXPECT_NE(debugLines().find("   gguf: loaded " + *c.expectedPath), std::string::npos);
        } else {
            ASSERT_TRUE(outcome.has_value());
            EXPECT_EQ(outcome->kind, PredictionEngineError::Kind::modelNotFound);
            EXPECT_EQ(outcome->description(), "GGUF model 'Qwen3VL-4B-Instruct-Q4_K_M.gguf' not found in "
                                              "Tarno/Models and TARNO_GGUF is unset/invalid.");
            EXPECT_TRUE(state->loadedPaths.empty());
            EXPECT_FALSE(engine->isLoaded());
        }
    }
}

TEST_F(PredictionEngineTest, LoadIsANoOpWhenLoadedAndFailuresLeaveTheEngineEmpty)
{
    ASSERT_FALSE(loadPath("/models/a.gguf").has_value());
    EXPECT_TRUE(engine->isLoaded());
    EXPECT_EQ(engine->currentChoice(), std::nullopt);
    EXPECT_FALSE(loadPath("/models/b.gguf").has_value());
    models.write("Qwen3-VL-2B-Instruct-Q8_0.gguf", 10);
    EXPECT_FALSE(load(ModelChoice::zuvo).has_value());
    EXPECT_EQ(state->loadedPaths, std::vector<std::string>{"/models/a.gguf"}) << "loads while loaded do nothing";

    // A reload whose load fails leaves nothing loaded and no tier claimed.
    state->loadFails = true;
    Reply<PredictionEngine::LoadOutcome> reply;
    engine->reload(ModelChoice::zuvo, reply.handler());
    const auto outcome = reply.value(testLoop.loop);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->description(),
              "llama.cpp failed to load GGUF at " + (models.path / "Qwen3-VL-2B-Instruct-Q8_0.gguf").string() + ".");
    EXPECT_FALSE(engine->isLoaded());
    EXPECT_EQ(engine->currentChoice(), std::nullopt);
    state->setScript({step(" a"), step(" b"), endOfGeneration()});
    EXPECT_EQ(predict(typing("Hello")), "");
    EXPECT_TRUE(state->tokenized.empty()) << "an empty engine does not generate";

    state->loadFails = false;
    EXPECT_FALSE(load(ModelChoice::zuvo).has_value());
    EXPECT_EQ(engine->currentChoice(), ModelChoice::zuvo);
}

TEST_F(PredictionEngineTest, ContextSizeAndThreadsFollowTierAndMachine)
{
    struct Case {
        const char* name;
        bool byPath;
        std::optional<int> performanceCores;
        int processors;
        std::uint32_t contextSize;
        int threads;
    };
    const Case cases[] = {
        {"tier, 12 performance cores", false, 12, 16, 2048, 8},
        {"tier, no performance figure, 4 processors", false, std::nullopt, 4, 2048, 2},
        {"by path, 2 processors", true, std::nullopt, 2, 1024, 1},
    };
    models.write("Qwen3-VL-2B-Instruct-Q8_0.gguf", 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto figures = systemInfo->figures();
        figures.performanceCoreCount = c.performanceCores;
        figures.processorCount = c.processors;
        systemInfo->setFigures(figures);
        Reply<PredictionEngine::LoadOutcome> reply;
        if (c.byPath) {
            engine->reload(ModelChoice::zuvo, reply.handler()); // a fresh engine state first
            reply.value(testLoop.loop);
            engine.reset();
            auto runtime = std::make_unique<test::ScriptedRuntime>();
            state = runtime->state;
            engine = std::make_unique<PredictionEngine>(std::move(runtime),
                                                        PredictionEngine::Options{models.path, systemInfo});
            loadPath();
        } else {
            engine->reload(ModelChoice::zuvo, reply.handler());
            reply.value(testLoop.loop);
        }
        predict(typing("Hi"));
        ASSERT_FALSE(state->contextOptions.empty());
        EXPECT_EQ(state->contextOptions.back().contextSize, c.contextSize);
        EXPECT_EQ(state->contextOptions.back().threads, c.threads);
        EXPECT_EQ(state->contextOptions.back().flashAttention, FlashAttention::enabled);
    }
}

TEST(ComputeThreads, LeavesBusyProcessorsAlone)
{
    struct ThreadCase {
        int performanceCores;
        int processors;
        std::optional<double> otherBusy;
        int expected;
    };
    const ThreadCase cases[] = {
        {6, 8, std::nullopt, 6},                 // unknown: the idle count
        {6, 8, 0.3, 6},                          // idle machine
        {6, 8, 3.0, 5},                          // 5 processors free
        {6, 8, 4.4, 4},                          // to the nearest whole processor
        {6, 8, 7.5, 1},                          // half a processor free
        {6, 8, 20.0, 1},                         // oversubscribed: never 0
        {16, 32, 1.0, ComputeThreads::kMaximum}, // the cap holds
        {0, 1, 0.0, 1},                          // nothing reported
        {4, 8, -1.0, 4},                         // a nonsense figure is ignored
        {4, 8, std::numeric_limits<double>::quiet_NaN(), 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputeThreads::forOtherWork(c.performanceCores, c.processors, c.otherBusy), c.expected)
            << c.performanceCores << " cores, " << c.processors << " processors, others busy "
            << (c.otherBusy ? *c.otherBusy : -99);
}

TEST(OtherWork, CountsTheRestOfTheMachineAndNeverThisProcess)
{
    using Use = SystemInfo::ProcessorUse;
    struct Step {
        const char* name;
        std::optional<Use> reading;
        std::optional<double> expected;
    };
    // at, busy seconds of all processors, own seconds, tasks ready now.
    const Step steps[] = {
        {"the first reading: the tasks ready besides the caller", Use{100, 50, 1, 3}, 2.0},
        {"too soon after it: still the tasks ready", Use{100.1, 50.4, 1.1, 1}, 0.0},
        {"a second later: 4 processors busy, 3 of them this process's own", Use{101, 54, 4, 1}, 1.0},
        {"a short window keeps the last figure", Use{101.1, 54.8, 4, 1}, 1.0},
        {"the busy loops of others", Use{102, 61, 4, 8}, 7.0},
        {"the system does not say", std::nullopt, std::nullopt},
        {"others stopped; the model ran on 6 processors meanwhile", Use{103, 67, 10, 1}, 0.0},
        {"five tasks ready that got two processors while the model computed on six", Use{104, 75, 16, 6}, 5.0},
        {"a short window: the tasks ready now where they are more", Use{104.1, 75.8, 16.1, 8}, 7.0},
        {"a long pause hides work that started at its end: the ready tasks count", Use{114, 78, 16, 5}, 4.0},
        {"a clock that went back starts again", Use{50, 10, 1, 2}, 1.0},
    };
    OtherWork others;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto busy = others.busyProcessors(step.reading);
        ASSERT_EQ(busy.has_value(), step.expected.has_value());
        if (busy) {
            EXPECT_NEAR(*busy, *step.expected, 1e-9);
        }
    }
}

// Each prediction computes with the processors other work leaves idle, read again every time;
// what the engine's own threads took in between is no other work.
TEST_F(PredictionEngineTest, PredictionThreadsFollowTheOtherWork)
{
    auto figures = systemInfo->figures();
    figures.performanceCoreCount = 6;
    figures.processorCount = 8;
    figures.processorUse = SystemInfo::ProcessorUse{10, 0, 0, 1};
    systemInfo->setFigures(figures);
    engine.reset();
    auto runtime = std::make_unique<test::ScriptedRuntime>();
    state = runtime->state;
    engine = std::make_unique<PredictionEngine>(std::move(runtime), PredictionEngine::Options{models.path, systemInfo});
    loadPath();
    struct Step {
        const char* name;
        SystemInfo::ProcessorUse reading;
        int threads;
    };
    const Step steps[] = {
        {"an idle machine", {11, 0.2, 0.1, 1}, 6},
        {"six processors busy, all of them the engine's", {12, 6.2, 6.1, 1}, 6},
        {"six busy loops of others", {13, 12.2, 6.1, 7}, 2},
        {"others at three", {14, 15.2, 6.1, 4}, 5},
        {"too soon after the last: its figure stands", {14.1, 15.3, 6.1, 1}, 5},
        {"others ready for more than the engine's threads left them", {15, 20.2, 9.1, 6}, 3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        figures.processorUse = step.reading;
        systemInfo->setFigures(figures);
        state->setScript({endOfGeneration()});
        predict(typing("Hi"));
        ASSERT_FALSE(state->threadsSet.empty());
        EXPECT_EQ(state->threadsSet.back(), step.threads);
    }
    figures.processorUse.reset();
    systemInfo->setFigures(figures);
    state->setScript({endOfGeneration()});
    predict(typing("Hi"));
    EXPECT_EQ(state->threadsSet.back(), 6) << "unknown: the idle count";
    EXPECT_EQ(state->contextOptions.back().threads, 6) << "the context is made for an idle machine";
}

TEST_F(PredictionEngineTest, PromptWithAndWithoutBriefAndItsThresholds)
{
    loadPath();
    state->setScript({endOfGeneration()});
    predict(typing("I wanted to \t "));
    ASSERT_EQ(state->tokenized.size(), 1u);
    EXPECT_EQ(state->tokenized.back(), "I wanted to") << "window alone, trailing blanks removed";
    EXPECT_NE(debugLines().find("< 0.10 tokens=0"), std::string::npos) << "a load sets the show threshold to 0.1";

    engine->setActivity("  writing an email in Mail \n");
    engine->setContext("\tReplying to Ann about lunch.\n");
    state->setScript({endOfGeneration()});
    predict(typing("Sounds good, "));
    EXPECT_EQ(state->tokenized.back(), std::string(PredictionPrompt::fewShotBlock())
                                           + "Currently writing an email in Mail. Replying to Ann about lunch.\n"
                                             "Sounds good,");
    EXPECT_NE(debugLines().find("< 0.05 tokens=0"), std::string::npos) << "a brief halves the show threshold";

    const auto& sampler = state->samplerSettings.back();
    EXPECT_EQ(sampler.kind, LlamaSamplerSettings::Kind::chain);
    EXPECT_EQ(sampler.repeatLastN, 64);
    EXPECT_FLOAT_EQ(sampler.repeatPenalty, 1.2f);
    EXPECT_EQ(sampler.topK, 40);
    EXPECT_FLOAT_EQ(sampler.topP, 0.95f);
    EXPECT_FLOAT_EQ(sampler.temperature, 0.3f);
    EXPECT_EQ(sampler.seed, 1234u);
}

TEST_F(PredictionEngineTest, ParametersAreClampedAndALoadResetsTheShowThreshold)
{
    engine->setConfidenceParams(0.05, 0.5);
    loadPath();
    state->setScript({endOfGeneration()});
    predict(typing("Hi"));
    EXPECT_NE(debugLines().find("< 0.10 tokens=0"), std::string::npos);

    engine->setConfidenceParams(-1, 2);
    engine->setLengthParams(0, 1.5);
    // Short cap 1 with extend confidence 1.0 stops after the first word; the show threshold 1.0
    // suppresses everything.
    state->setScript({step(" alpha", 0.5), step(" beta", 0.5), endOfGeneration()});
    predict(typing("Hi"));
    EXPECT_NE(debugLines().find("conf=0.500 < 1.00 tokens=1"), std::string::npos);
}

TEST_F(PredictionEngineTest, StreamDeliversElementsInOrderThenFinishesOnce)
{
    loadPath();
    state->setScript({step(" lovely"), step(" sunny"), step(" weekend"), step("."), endOfGeneration()});
    const auto collected = stream(typing("Bye"));
    EXPECT_EQ(collected.elements,
              (std::vector<std::string>{" lovely sunny", " lovely sunny weekend", " lovely sunny weekend."}));
    EXPECT_EQ(collected.finished, 1);

    const auto empty = stream(typing(""));
    EXPECT_TRUE(empty.elements.empty()) << "an empty window gives an empty stream";
    EXPECT_EQ(empty.finished, 1);
}

TEST_F(PredictionEngineTest, CancellingMidGenerationAnswersTheLastElementTaken)
{
    loadPath();
    CancellationToken token;
    // The consumer cancels while the fourth token is being sampled.
    state->onSample = [&](std::size_t i) {
        if (i == 3)
            token.cancel();
    };
    state->setScript({step(" one"), step(" two"), step(" three"), step(" four"), step(" five"), endOfGeneration()});
    Reply<std::string> reply;
    engine->predict(typing("Count:"), token, reply.handler());
    // The token sampled while the cancel came is not taken into the answer.
    EXPECT_EQ(reply.value(testLoop.loop), " one two three");
    EXPECT_EQ(state->nextStep, 4u) << "the loop stops within one token of the cancel";

    // Dropping a stream's handle cancels its generation the same way.
    test::CollectedStream collected;
    std::optional<PredictionStream> handle;
    std::atomic<bool> dropped{false};
    state->onSample = [&](std::size_t i) {
        if (i != 2)
            return;
        testLoop.loop.post([&] {
            handle.reset();
            dropped = true;
        });
        while (!dropped.load())
            std::this_thread::yield();
    };
    state->setScript({step(" p"), step(" q"), step(" r"), step(" s"), step(" t"), step(" u"), endOfGeneration()});
    handle.emplace(engine->predictStream(
        typing("Letters:"), [&](const std::string& s) { collected.elements.push_back(s); },
        [&] { ++collected.finished; }));
    ASSERT_TRUE(testLoop.loop.runUntil([&] { return collected.finished > 0; }, Millis(20000)));
    EXPECT_EQ(collected.elements, std::vector<std::string>{" p q"}) << "nothing arrives after the drop";
    EXPECT_EQ(state->nextStep, 3u);
    EXPECT_EQ(collected.finished, 1);
}

TEST_F(PredictionEngineTest, PredictWithConfidenceReportsTheGeometricMean)
{
    Reply<PredictionWithConfidence> none;
    engine->predictWithConfidence(typing("Hi"), none.handler());
    const auto empty = none.value(testLoop.loop);
    EXPECT_EQ(empty.output, "");
    EXPECT_EQ(empty.confidence, 0);
    EXPECT_FALSE(empty.shown);

    loadPath();
    state->setScript({step(" good", 0.8), step(" idea", 0.2), endOfGeneration()});
    Reply<PredictionWithConfidence> reply;
    engine->predictWithConfidence(typing("What a"), reply.handler());
    const auto answer = reply.value(testLoop.loop);
    EXPECT_EQ(answer.output, " good idea");
    EXPECT_NEAR(answer.confidence, 0.4, 1e-6);
    EXPECT_TRUE(answer.shown);
}

TEST_F(PredictionEngineTest, ScreenSummaryRules)
{
    Reply<std::string> unloaded;
    engine->summarize("Inbox, Compose, To: Ann", unloaded.handler());
    EXPECT_EQ(unloaded.value(testLoop.loop), "");
    // A tier's context: the stand-in's one token per byte leaves no room for the prompt in the
    // smaller context of a model loaded by path.
    models.write("Qwen3-VL-2B-Instruct-Q8_0.gguf", 10);
    ASSERT_FALSE(load(ModelChoice::zuvo).has_value());

    struct Case {
        const char* name;
        std::string screen;
        std::vector<test::ScriptStep> script;
        std::string expected;
        bool modelRuns;
    };
    const Case cases[] = {
        {"11 characters after trimming: no model run", "  abcdefghij\n", {}, "", false},
        {"12 characters run the model", "abcdefghijkl", {step(" reading"), step(" mail"), step(".\nMore")},
         "reading mail.", true},
        {"an example copied from the prompt is rejected", "Garden shop, Lawnmowers, Basket",
         {step(" browsing"), step(" on"), step(" Mowers Online"), step("\n")}, "", true},
        {"the same words on screen pass", "Mowers Online, Lawnmowers, Basket",
         {step(" browsing"), step(" Mowers Online"), step("\n")}, "browsing Mowers Online", true},
        {"immediate end of generation", "Some text on the screen", {endOfGeneration()}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->setScript(c.script);
        state->tokenized.clear();
        Reply<std::string> reply;
        engine->summarize(c.screen, reply.handler());
        EXPECT_EQ(reply.value(testLoop.loop), c.expected);
        EXPECT_EQ(!state->tokenized.empty(), c.modelRuns);
        if (c.modelRuns) {
            EXPECT_EQ(state->samplerSettings.back().kind, LlamaSamplerSettings::Kind::greedy);
        }
    }
    EXPECT_NE(debugLines().find("summarize: shot-leak rejected \u2014 browsing on Mowers Online"), std::string::npos);

    // Line breaks reach the model as comma-separated fragments, and the summary resets the cache.
    state->setScript({endOfGeneration()});
    Reply<std::string> reply;
    engine->summarize("Subject: Lunch\nTo: Ann\n", reply.handler());
    reply.value(testLoop.loop);
    EXPECT_EQ(state->tokenized.back(), std::string(ScreenSummary::promptPrefix()) + "Subject: Lunch, To: Ann,\nDoing:");
    Reply<std::vector<LlamaToken>> cached;
    engine->cachedPromptTokens(cached.handler());
    EXPECT_TRUE(cached.value(testLoop.loop).empty());
}

TEST_F(PredictionEngineTest, SummaryPromptIsCutToLeaveRoomInTheContext)
{
    const test::ScriptedModel model(state);
    auto bytesOf = [](const std::vector<LlamaToken>& tokens) {
        std::string bytes;
        for (const auto t : tokens) {
            if (t < 256)
                bytes += char(t);
        }
        return bytes;
    };
    std::string thai;
    for (int i = 0; i < 800; ++i)
        thai += "\u0E01";
    const std::string prefix(ScreenSummary::promptPrefix());
    struct Case {
        const char* name;
        std::string screen;
        std::uint32_t contextSize;
        std::size_t keptCharacters; // of the screen text; npos: nothing fits
    };
    const Case cases[] = {
        {"a short screen goes whole", "Inbox, Compose", 2048, 14},
        {"800 Thai characters are cut to what fits", thai, 2048, (2048 - 40 - 8 - 1 - prefix.size() - 7) / 3},
        {"no room even for the instruction", "Inbox, Compose", 1024, std::string::npos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tokens = ScreenSummary::fittedPrompt(model, c.screen, c.contextSize);
        if (c.keptCharacters == std::string::npos) {
            EXPECT_TRUE(tokens.empty());
            continue;
        }
        EXPECT_LE(tokens.size() + 40, c.contextSize);
        EXPECT_EQ(bytesOf(tokens), ScreenSummary::prompt(text::graphemePrefix(c.screen, c.keptCharacters)));
    }
}

TEST_F(PredictionEngineTest, CancelledPredictionKeepsTheSuggestionItHadTaken)
{
    loadPath();
    // The third token is so unlikely that the final gate would withdraw the suggestion: a caller
    // who cancelled meanwhile still hears what was taken before the cancel.
    engine->setConfidenceParams(0.0, 0.3);
    CancellationToken token;
    state->onSample = [&](std::size_t i) {
        if (i == 2)
            token.cancel();
    };
    state->setScript({step(" one", 0.9), step(" two", 0.9), step(" three", 0.001), step(" four"), endOfGeneration()});
    Reply<std::string> reply;
    engine->predict(typing("Count:"), token, reply.handler());
    EXPECT_EQ(reply.value(testLoop.loop), " one two");
}

TEST_F(PredictionEngineTest, BenchmarkWarmsUpThenTimesOpeningsInOrder)
{
    Reply<std::optional<BenchmarkResult>> unloaded;
    engine->benchmark(3, unloaded.handler());
    EXPECT_FALSE(unloaded.value(testLoop.loop).has_value()) << "no model: no figures";

    loadPath();
    struct Case {
        int runs;
        std::vector<int> openings; // after the two warm-ups on openings 0 and 1
    };
    const Case cases[] = {{4, {0, 1, 2, 3}}, {7, {0, 1, 2, 3, 4, 5, 0}}, {0, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.runs);
        state->tokenized.clear();
        state->setScript({});
        Reply<std::optional<BenchmarkResult>> reply;
        engine->benchmark(c.runs, reply.handler());
        const auto result = reply.value(testLoop.loop);
        std::vector<std::string> expected = {"The quick brown fox", "I wanted to follow up on"};
        for (const int k : c.openings) {
            std::string opening(PredictionEngine::benchmarkOpenings[std::size_t(k)]);
            expected.push_back(opening.substr(0, opening.size() - 1));
        }
        EXPECT_EQ(state->tokenized, expected);
        if (c.runs == 0) {
            EXPECT_FALSE(result.has_value());
            continue;
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->runs, c.runs);
        EXPECT_EQ(result->modelName, "current model");
        EXPECT_EQ(result->engineLabel, "llama.cpp");
        EXPECT_LE(result->minMs, result->medianMs);
        EXPECT_LE(result->medianMs, result->maxMs);
        EXPECT_LE(result->minMs, result->avgMs);
        EXPECT_LE(result->avgMs, result->maxMs);
    }
}

TEST_F(PredictionEngineTest, ReloadAnswersPredictionsEmptyAtOnceAndCancelsTheRunningOne)
{
    models.write("Qwen3-VL-2B-Instruct-Q8_0.gguf", 10);
    loadPath();
    // The running generation (when it got as far as sampling) and the reload's model load both
    // wait for `released`, so everything below is asked while the reload is still under way.
    std::atomic<bool> released{false};
    const auto waitForRelease = [&] {
        while (!released.load())
            std::this_thread::yield();
    };
    state->onSample = [&](std::size_t) { waitForRelease(); };
    state->onLoad = waitForRelease;
    state->setScript({step(" a"), step(" b"), step(" c"), step(" d"), step(" e"), step(" f"), endOfGeneration()});
    Reply<std::string> running;
    engine->predict(typing("Going "), CancellationToken(), running.handler());

    Reply<PredictionEngine::LoadOutcome> reload;
    engine->reload(ModelChoice::zuvo, reload.handler());
    const auto during = stream(typing("During "));
    EXPECT_TRUE(during.elements.empty());
    Reply<std::optional<BenchmarkResult>> bench;
    engine->benchmark(2, bench.handler());
    EXPECT_FALSE(bench.value(testLoop.loop).has_value()) << "a benchmark during a reload measures nothing";
    released = true;

    EXPECT_LT(running.value(testLoop.loop).size(), std::string(" a b c d e f").size());
    EXPECT_FALSE(reload.value(testLoop.loop).has_value());
    EXPECT_EQ(engine->currentChoice(), ModelChoice::zuvo);
    state->onSample = nullptr;
    state->onLoad = nullptr;
    state->setScript({step(" x"), step(" y"), endOfGeneration()});
    EXPECT_EQ(predict(typing("After")), " x y");
}

TEST(SummaryLeakTest, CopiedExampleWordsAreLeaksUnlessOnScreen)
{
    struct Case {
        const char* name;
        const char* summary;
        const char* screen;
        bool leaks;
    };
    const Case cases[] = {
        {"empty summary", "", "anything", false},
        {"copied name", "replying to Odile about a trip", "Re: trip, Sam wrote:", true},
        {"name on screen, other case", "replying to Odile", "ODILE wrote:", false},
        {"number written with a space on screen", "an offer of 11,500 euros", "Price 11 500 EUR", false},
        {"number written with a dot on screen", "an offer of 11,500 euros", "Price 11.500", false},
        {"number absent", "an offer of 11,500 euros", "Price 9,999", true},
        {"umlaut variant", "buying a K\u00E4rcher washer", "Pressure washers", true},
        {"pound price", "listed at \u00A3779", "Lawnmower 779 GBP", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PredictionEngine::summaryLeaks(c.summary, c.screen), c.leaks);
    }
}

} // namespace
} // namespace veln
