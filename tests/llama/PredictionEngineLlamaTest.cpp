// The prediction engine on the real llama.cpp and the tiny models: exact text from the
// deterministic model, prefix reuse that changes nothing, withdrawal by the final gate, and
// overlapping predictions, cancellations and a reload (run under the address sanitizer too).
#include "prediction/PredictionEngine.h"

#include "base/DebugLog.h"
#include "base/Environment.h"
#include "base/Text.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "prediction/EngineTestSupport.h"
#include "prediction/LlamaCpp.h"
#include "support/TestLoop.h"
#include "support/TinyModels.h"

#include <gtest/gtest.h>

#include <map>

namespace veln {
namespace {

using test::Reply;

TypingContext typing(std::string left)
{
    const auto offset = std::int64_t(text::utf16Length(left));
    return TypingContext{std::move(left), offset, "com.example.mail", "", false};
}

class PredictionEngineLlamaTest : public ::testing::Test {
protected:
    PredictionEngineLlamaTest() { DebugLog::resetShared(); }
    ~PredictionEngineLlamaTest() override { DebugLog::resetShared(); }

    std::unique_ptr<PredictionEngine> makeEngine()
    {
        PredictionEngine::Options options;
        options.modelsDirectory = models.path;
        // One thread: reproducible logits, and no spinning workers on a shared machine.
        options.systemInfo = std::make_shared<sim::SimulatedSystemInfo>(sim::SimulatedSystemInfo::Figures{
            16ull << 30, 8ull << 30, "Test CPU", 1, 1});
        return std::make_unique<PredictionEngine>(nullptr, options);
    }
    void loadPath(PredictionEngine& engine, const char* path)
    {
        Reply<PredictionEngine::LoadOutcome> reply;
        engine.loadGGUF(path, reply.handler());
        ASSERT_FALSE(reply.value(testLoop.loop).has_value());
    }
    std::string predict(PredictionEngine& engine, const std::string& left)
    {
        Reply<std::string> reply;
        engine.predict(typing(left), CancellationToken(), reply.handler());
        return reply.value(testLoop.loop);
    }
    test::CollectedStream stream(PredictionEngine& engine, const std::string& left)
    {
        test::CollectedStream collected;
        auto handle = engine.predictStream(
            typing(left), [&](const std::string& s) { collected.elements.push_back(s); }, [&] { ++collected.finished; });
        EXPECT_TRUE(testLoop.loop.runUntil([&] { return collected.finished > 0; }, Millis(30000)));
        testLoop.loop.runPending();
        return collected;
    }

    test::TestLoop testLoop;
    test::TempFolder models;
};

TEST_F(PredictionEngineLlamaTest, DeterministicModelStreamsItsTextWordByWord)
{
    auto engine = makeEngine();
    loadPath(*engine, TinyModels::kDeterministicPath);
    const auto collected = stream(*engine, "Hi Sam, thanks for the ");
    ASSERT_FALSE(collected.elements.empty());
    EXPECT_EQ(text::trimmed(collected.elements.back()), "great meeting next week!");
    for (std::size_t i = 1; i < collected.elements.size(); ++i) {
        SCOPED_TRACE(collected.elements[i]);
        EXPECT_EQ(collected.elements[i].rfind(collected.elements[i - 1], 0), 0u) << "each element grows the last";
    }
    EXPECT_EQ(collected.finished, 1);

    // Loaded as a tier through TARNO_GGUF, the tier's word cap of 5 still fits the text.
    Environment::Override env(std::map<std::string, std::string>{{"TARNO_GGUF", TinyModels::kDeterministicPath}});
    Reply<PredictionEngine::LoadOutcome> reload;
    engine->reload(ModelChoice::zuvo, reload.handler());
    ASSERT_FALSE(reload.value(testLoop.loop).has_value());
    EXPECT_EQ(engine->currentChoice(), ModelChoice::zuvo);
    EXPECT_EQ(text::trimmed(predict(*engine, "Lovely to see you at the ")), "great meeting next week!");
}

TEST_F(PredictionEngineLlamaTest, PrefixReuseGivesTheSameAnswerAsAColdEngine)
{
    const std::vector<std::string> typed = {"I wanted to follow up on our call about the quarterly",
                                            "I wanted to follow up on our call about the quarterly numbers",
                                            "I wanted to follow up on our call about the quarterly numbers and",
                                            "I wanted to follow up on the email"};
    auto warm = makeEngine();
    loadPath(*warm, TinyModels::kRandomPath);
    LlamaCpp runtime;
    const auto tokenizer = runtime.loadModel(TinyModels::kRandomPath);
    ASSERT_NE(tokenizer, nullptr);
    for (const auto& left : typed) {
        SCOPED_TRACE(left);
        const auto reused = predict(*warm, left);
        Reply<std::vector<LlamaToken>> cached;
        warm->cachedPromptTokens(cached.handler());
        EXPECT_EQ(cached.value(testLoop.loop), tokenizer->tokenize(left, true));

        auto cold = makeEngine();
        loadPath(*cold, TinyModels::kRandomPath);
        EXPECT_EQ(reused, predict(*cold, left));
    }
}

TEST_F(PredictionEngineLlamaTest, FinalGateWithdrawsWhatTheStreamShowed)
{
    // The random model is unsure; whatever was streamed, a stream whose final confidence misses the
    // threshold must end with "" and a confident one must not.
    auto engine = makeEngine();
    loadPath(*engine, TinyModels::kRandomPath);
    int withdrawn = 0;
    for (int step = 1; step <= 15; ++step) {
        const double threshold = 0.01 * step;
        for (const char* left : {"Thanks so much for", "Let me know if you", "The quick brown fox"}) {
            SCOPED_TRACE(std::string(left) + " @ " + std::to_string(threshold));
            engine->setConfidenceParams(0.0, threshold);
            const auto collected = stream(*engine, left);
            Reply<PredictionWithConfidence> reply;
            engine->predictWithConfidence(typing(left), reply.handler());
            const auto answer = reply.value(testLoop.loop);
            if (collected.elements.empty())
                continue;
            const bool below = answer.confidence < threshold;
            EXPECT_EQ(collected.elements.back().empty(), below);
            EXPECT_EQ(answer.output.empty(), below);
            withdrawn += below ? 1 : 0;
        }
    }
    EXPECT_GT(withdrawn, 0) << "no threshold made the gate withdraw a streamed suggestion";
}

TEST_F(PredictionEngineLlamaTest, ScreenSummaryOfDenseScriptsStaysInsideTheContext)
{
    // 800 characters of these take more tokens than the context of a model loaded by path holds;
    // decoded in one batch they used to abort the process.
    struct Case {
        const char* name;
        std::string unit;
    };
    const Case cases[] = {
        {"Thai", "\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 "},
        {"Devanagari", "\u0939\u093F\u0928\u094D\u0926\u0940 "},
        {"CJK", "\u4E2D\u6587\u5B57\u7B26\u6D4B\u8BD5"},
        {"emoji", "\U0001F600\U0001F680\U0001F389 "},
    };
    auto engine = makeEngine();
    loadPath(*engine, TinyModels::kRandomPath);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string screen;
        while (text::graphemeCount(screen) < 800)
            screen += c.unit;
        Reply<std::string> reply;
        engine->summarize(screen, reply.handler());
        EXPECT_TRUE(reply.wait(testLoop.loop).ok());
    }
}

TEST_F(PredictionEngineLlamaTest, OverlappingPredictionsCancellationsAndAReload)
{
    auto engine = makeEngine();
    loadPath(*engine, TinyModels::kRandomPath);
    Environment::Override env(std::map<std::string, std::string>{{"TARNO_GGUF", TinyModels::kDeterministicPath}});

    int finished = 0;
    std::vector<PredictionStream> kept;
    std::vector<Reply<std::string>> predictions(6);
    std::string left = "Dear Ann, I wanted to";
    for (int i = 0; i < 12; ++i) {
        left += i % 2 ? " see" : " ask";
        auto handle = engine->predictStream(typing(left), [](const std::string&) {}, [&] { ++finished; });
        if (i % 3 == 0)
            kept.push_back(std::move(handle)); // the others are dropped at once and cancelled
        if (i % 2 == 0) {
            CancellationToken token;
            engine->predict(typing(left), token, predictions[std::size_t(i / 2)].handler());
            if (i % 4 == 0)
                token.cancel();
        }
    }
    Reply<std::string> summary;
    engine->summarize("Inbox, Compose, To: Ann, Subject: Lunch on Friday", summary.handler());
    Reply<PredictionEngine::LoadOutcome> reload;
    engine->reload(ModelChoice::varo, reload.handler());
    auto afterReload = engine->predictStream(typing(left), [](const std::string&) {}, [&] { ++finished; });

    ASSERT_TRUE(testLoop.loop.runUntil([&] { return finished == 13; }, Millis(60000)));
    for (auto& p : predictions)
        p.wait(testLoop.loop);
    summary.wait(testLoop.loop);
    EXPECT_FALSE(reload.value(testLoop.loop).has_value());
    EXPECT_EQ(text::trimmed(predict(*engine, "Could we meet for lunch on ")), "great meeting next week!");

    // Work still queued when the engine goes away is answered "withdrawn", never left hanging.
    Reply<std::string> late;
    Reply<std::string> lateSummary;
    engine->predict(typing(left), CancellationToken(), late.handler());
    engine->summarize("Some screen text to read here", lateSummary.handler());
    engine.reset();
    late.wait(testLoop.loop);
    lateSummary.wait(testLoop.loop);
}

} // namespace
} // namespace veln
