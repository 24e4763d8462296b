// The token loop's stop and gate rules, streaming and prefix reuse, driven by the scripted fake.
#include "prediction/StreamedGeneration.h"

#include "base/DebugLog.h"
#include "prediction/PredictionPrompt.h"
#include "prediction/ScriptedLlama.h"
#include "support/TestLoop.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veln {
namespace {

using test::endOfGeneration;
using test::step;

class StreamedGenerationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::resetSharedInstances();
        model = runtime.loadModel("scripted");
        context = model->newContext({});
        settings.prompt = "Hello";
        settings.window = "Hello";
        settings.wordCap = 12;
        settings.shortWordCount = 4;
        settings.newTokenLimit = 22;
        settings.showThreshold = 0.1;
        settings.extendConfidence = 0.4;
    }
    void TearDown() override { DebugLog::resetShared(); }

    GenerationResult generate(std::vector<test::ScriptStep> script, bool cancelled = false)
    {
        runtime.state->setScript(std::move(script));
        sent.clear();
        return StreamedGeneration::run(
            settings, *model, *context, cache, [this](const std::string& s) { sent.push_back(s); },
            [cancelled] { return cancelled; });
    }

    std::string debugLines()
    {
        testLoop.loop.runPending();
        return DebugLog::shared().joined();
    }

    test::TestLoop testLoop;
    test::ScriptedRuntime runtime;
    std::unique_ptr<LlamaModel> model;
    std::unique_ptr<LlamaContext> context;
    PrefixCache cache;
    GenerationSettings settings;
    std::vector<std::string> sent;
};

TEST_F(StreamedGenerationTest, StopAndSendRules)
{
    struct Case {
        const char* name;
        std::vector<test::ScriptStep> script;
        int wordCap;
        std::vector<std::string> expectedSent;
        int expectedTaken;
    };
    const Case cases[] = {
        {"first token ends generation: nothing sent", {endOfGeneration()}, 12, {}, 0},
        {"the first token is never sent alone", {step(" Hi"), endOfGeneration()}, 12, {}, 1},
        {"from the second token every new suggestion is sent",
         {step(" good"), step(" morning"), step(" to"), endOfGeneration()}, 12,
         {" good morning", " good morning to"}, 3},
        {"an unchanged suggestion is not sent twice",
         {step(" good"), step(" day"), step(""), step(" sir"), endOfGeneration()}, 12,
         {" good day", " good day sir"}, 4},
        {"early stop: an unlikely third token is not taken",
         {step(" we"), step(" could"), step(" zebra", 0.01), step(" go")}, 12, {" we could"}, 2},
        {"early stop does not apply to the first two tokens",
         {step(" we", 0.5), step(" could", 0.04), step(" go", 0.9), endOfGeneration()}, 12,
         {" we could", " we could go"}, 3},
        {"a piece past the word cap is cut to the cap",
         {step(" one two"), step(" three four"), step(" five")}, 3, {"one two three"}, 2},
        {"the word cap ends generation",
         {step(" one"), step(" two"), step(" three"), step(" four"), step(" five"), step(" six")}, 3,
         {" one two", " one two three"}, 3},
        {"a sentence end after more than two words stops",
         {step(" see"), step(" you"), step(" soon"), step("."), step(" Bye")}, 12,
         {" see you", " see you soon", " see you soon."}, 4},
        {"a sentence end after two words goes on",
         {step(" Thanks"), step(" again"), step("!"), step(" Bye"), endOfGeneration()}, 12,
         {" Thanks again", " Thanks again!", " Thanks again! Bye"}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.wordCap = c.wordCap;
        settings.shortWordCount = std::min(4, c.wordCap);
        cache = {};
        context->clearMemory();
        const auto result = generate(c.script);
        EXPECT_EQ(sent, c.expectedSent);
        EXPECT_EQ(result.tokensTaken, c.expectedTaken);
    }
}

TEST_F(StreamedGenerationTest, ShortCapStopsUnlessConfidentEnoughToExtend)
{
    const std::vector<test::ScriptStep> fourWordsThenMore = {
        step(" a", 0.35), step(" b", 0.35), step(" c", 0.35), step(" d", 0.35), step(" e", 0.35),
        endOfGeneration()};
    struct Case {
        const char* name;
        double extendConfidence;
        int expectedTaken;
    };
    const Case cases[] = {
        {"0.35 below 0.4: stops at four words", 0.4, 4},
        {"0.35 above 0.3: grows past four words", 0.3, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.extendConfidence = c.extendConfidence;
        cache = {};
        context->clearMemory();
        EXPECT_EQ(generate(fourWordsThenMore).tokensTaken, c.expectedTaken);
    }
}

TEST_F(StreamedGenerationTest, FinalGateWithdrawsWhatWasSentAndLogs)
{
    // Confidence 0.3 at two tokens clears a 0.2 threshold and is sent; the third token drags the
    // geometric mean below it and the stream ends with "".
    settings.showThreshold = 0.2;
    const auto result = generate({step(" so", 0.3), step(" we", 0.3), step(" can", 0.06), endOfGeneration()});
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), " so we");
    EXPECT_EQ(sent.back(), "");
    EXPECT_EQ(result.lastSent, "");
    EXPECT_LT(result.confidence, 0.2);
    EXPECT_NE(debugLines().find("   gate SUPPRESS conf=0.175 < 0.20 tokens=3"), std::string::npos);
}

TEST_F(StreamedGenerationTest, ImmediateEndOfGenerationLogsGateWithZeroTokens)
{
    const auto result = generate({endOfGeneration()});
    EXPECT_TRUE(sent.empty()) << "nothing was sent, so nothing is withdrawn";
    EXPECT_EQ(result.confidence, 0);
    EXPECT_NE(debugLines().find("gate SUPPRESS conf=0.000 < 0.10 tokens=0"), std::string::npos);
}

TEST_F(StreamedGenerationTest, TokenLimitCancellationAndZeroLimit)
{
    const std::vector<test::ScriptStep> long_ = {step(" a"), step(" b"), step(" c"), step(" d"),
                                                 step(" e"), step(" f"), step(" g")};
    settings.extendConfidence = 0;
    settings.newTokenLimit = 3;
    EXPECT_EQ(generate(long_).tokensTaken, 3);

    settings.newTokenLimit = 0;
    cache = {};
    context->clearMemory();
    EXPECT_EQ(generate(long_).tokensTaken, 0);

    settings.newTokenLimit = 22;
    cache = {};
    context->clearMemory();
    EXPECT_EQ(generate(long_, true).tokensTaken, 0) << "a cancelled task runs no loop";

    // Cancelled after the second token: the loop notices within that token.
    int samples = 0;
    runtime.state->onSample = [&](std::size_t) { ++samples; };
    bool cancelNow = false;
    runtime.state->setScript(long_);
    cache = {};
    context->clearMemory();
    const auto result = StreamedGeneration::run(
        settings, *model, *context, cache, [&](const std::string& s) {
            sent.push_back(s);
            cancelNow = true;
        },
        [&] { return cancelNow; });
    EXPECT_EQ(result.tokensTaken, 2);
    EXPECT_EQ(samples, 2);
}

TEST_F(StreamedGenerationTest, PrefixReuseDecodesOnlyTheNewTailAndTheLastSharedToken)
{
    settings.prompt = "Hello wor";
    generate({endOfGeneration()});
    auto decodes = runtime.state->takeDecodes();
    ASSERT_EQ(decodes.size(), 1u);
    EXPECT_EQ(decodes[0].start, 0);
    EXPECT_EQ(decodes[0].tokens.size(), 10u) << "BOS + 9 bytes";
    EXPECT_EQ(cache.cachedTokens.size(), 10u);

    settings.prompt = "Hello world";
    generate({endOfGeneration()});
    decodes = runtime.state->takeDecodes();
    ASSERT_EQ(decodes.size(), 1u);
    EXPECT_EQ(decodes[0].start, 10);
    EXPECT_EQ(decodes[0].tokens.size(), 2u);

    // The same prompt again: its last token is decoded anew so that its logits are fresh.
    generate({endOfGeneration()});
    decodes = runtime.state->takeDecodes();
    ASSERT_EQ(decodes.size(), 1u);
    EXPECT_EQ(decodes[0].start, 11);
    EXPECT_EQ(decodes[0].tokens.size(), 1u);

    // Generated tokens sit in memory after the prompt and are trimmed away by the next request.
    generate({step(" x"), step(" y"), endOfGeneration()});
    runtime.state->takeDecodes();
    settings.prompt = "Hello world!";
    generate({endOfGeneration()});
    decodes = runtime.state->takeDecodes();
    ASSERT_EQ(decodes.size(), 1u);
    EXPECT_EQ(decodes[0].start, 12);
    EXPECT_EQ(runtime.state->memory.size(), 13u);
}

TEST_F(StreamedGenerationTest, UntrimmableMemoryFallsBackToFullDecodesForGood)
{
    settings.prompt = "Hello wor";
    generate({endOfGeneration()});
    runtime.state->trimFails = true;
    runtime.state->takeDecodes();

    settings.prompt = "Hello world";
    const auto result = generate({endOfGeneration()});
    EXPECT_TRUE(result.promptDecoded);
    auto decodes = runtime.state->takeDecodes();
    ASSERT_EQ(decodes.size(), 1u);
    EXPECT_EQ(decodes[0].start, 0);
    EXPECT_TRUE(cache.needsFullDecode);

    runtime.state->trimFails = false;
    settings.prompt = "Hello world!";
    generate({endOfGeneration()});
    decodes = runtime.state->takeDecodes();
    ASSERT_EQ(decodes.size(), 1u);
    EXPECT_EQ(decodes[0].start, 0) << "full decodes are sticky";
}

TEST_F(StreamedGenerationTest, FailedDecodesRetryFromZeroOrClearTheCache)
{
    settings.prompt = "Hello wor";
    generate({endOfGeneration()});
    runtime.state->takeDecodes();

    // The reuse decode fails, the full retry succeeds.
    runtime.state->failingDecodes = {1};
    settings.prompt = "Hello world";
    auto result = generate({step(" a"), step(" b"), endOfGeneration()});
    EXPECT_TRUE(result.promptDecoded);
    EXPECT_EQ(sent, std::vector<std::string>{" a b"});
    EXPECT_TRUE(cache.needsFullDecode);

    // Every decode fails: nothing is sent and nothing stays cached.
    runtime.state->failingDecodes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    runtime.state->takeDecodes();
    result = generate({step(" a"), step(" b")});
    EXPECT_FALSE(result.promptDecoded);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(cache.cachedTokens.empty());
}

TEST_F(StreamedGenerationTest, CleanerShapesWhatIsSent)
{
    settings.clean = [](std::string_view raw, std::string_view, std::string_view, std::string_view,
                        std::string_view) {
        // Drops everything from a line break on, like the real cleaner's first-line rule.
        return std::string(raw.substr(0, raw.find('\n')));
    };
    generate({step(" one"), step(" two"), step("\nthree"), step(" four"), endOfGeneration()});
    EXPECT_EQ(sent, std::vector<std::string>{" one two"});
}

TEST(StreamedGenerationRulesTest, ProbabilityCapAndWordCount)
{
    const std::vector<float> logits = {0.0f, 0.0f, -20.0f, 1.0f};
    // The terms are float exponentials: exact to about 1e-7 relative.
    EXPECT_NEAR(StreamedGeneration::tokenProbability(logits, 3), std::exp(1.0) / (std::exp(1.0) + 2), 1e-6);
    EXPECT_NEAR(StreamedGeneration::tokenProbability(logits, 2), std::exp(-21.0) / (std::exp(1.0) + 2) * std::exp(1.0),
                1e-12)
        << "logits far below the best still get their share of the truncated sum";
    EXPECT_EQ(StreamedGeneration::tokenProbability(logits, 4), 0);
    EXPECT_EQ(StreamedGeneration::tokenProbability(logits, -1), 0);

    struct Case {
        const char* text;
        int words;
        const char* capped;
    };
    const Case cases[] = {
        {" one two three", 3, " one two three"},
        {" one  two three four", 2, "one two"},
        {"", 2, ""},
        {"  ", 0, "  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StreamedGeneration::cap(c.text, c.words), c.capped);
    }
    EXPECT_EQ(StreamedGeneration::wordCount(" a  b c "), 3);
}

TEST(PredictionPromptTest, BriefPromptAndFitting)
{
    EXPECT_EQ(PredictionPrompt::fewShotBlock().size(), 482u);
    EXPECT_EQ(PredictionPrompt::brief("", ""), "");
    EXPECT_EQ(PredictionPrompt::brief("writing in Mail", ""), "Currently writing in Mail.");
    EXPECT_EQ(PredictionPrompt::brief("writing in Mail", "Replying to Ann."),
              "Currently writing in Mail. Replying to Ann.");
    EXPECT_EQ(PredictionPrompt::brief("", "Replying to Ann."), "Replying to Ann.");

    EXPECT_EQ(PredictionPrompt::build("", "I wanted to \t "), "I wanted to");
    EXPECT_EQ(PredictionPrompt::build("Replying to Ann.", "Dear Ann, "),
              std::string(PredictionPrompt::fewShotBlock()) + "Replying to Ann.\nDear Ann,");

    const std::vector<LlamaToken> tokens = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Budget 30 - 17 - 8 = 5: the first token and the last four.
    EXPECT_EQ(PredictionPrompt::fitToContext(tokens, 30, 17), (std::vector<LlamaToken>{1, 7, 8, 9, 10}));
    EXPECT_EQ(PredictionPrompt::fitToContext(tokens, 40, 17), tokens) << "fits: unchanged";
    EXPECT_EQ(PredictionPrompt::fitToContext(tokens, 26, 17), tokens) << "budget below 2: unchanged";
}

} // namespace
} // namespace veln
