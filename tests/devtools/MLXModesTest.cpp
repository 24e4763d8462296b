// The MLX modes on the scripted runtime and the virtual clock, where their whole output is known:
// the timing report with the runtime's memory figures, the smoke test's failure line, and the load
// race's two failure statuses.
#include "devtools/MLXModes.h"

#include "base/Environment.h"
#include "platform/sim/ScriptedVisionLanguageRuntime.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>

namespace veln {
namespace {

class MLXModesTest : public ::testing::Test {
protected:
    MLXModesTest()
    {
        runtime->setResponder([](const sim::ScriptedVisionLanguageRuntime::Turn& turn) {
            const auto typed = turn.prompt.text.substr(turn.prompt.trimmableOffset, turn.prompt.trimmableLength);
            return VisionReply{"after " + typed, std::nullopt};
        });
        setup.out = &out;
        setup.err = &out;
        setup.makeVisionRuntime = [runtime = runtime] { return runtime; };
    }

    std::optional<int> await(const std::optional<int>& status)
    {
        testLoop.loop.runUntil([&] { return status.has_value(); }, Millis(20000));
        return status;
    }

    test::TestLoop testLoop;
    std::shared_ptr<sim::ScriptedVisionLanguageRuntime> runtime = std::make_shared<sim::ScriptedVisionLanguageRuntime>();
    std::ostringstream out;
    ModeSetup setup;
};

TEST_F(MLXModesTest, TheTimingRunReportsEveryOutputTheTimesAndTheMemoryInMebibytes)
{
    Environment::Override env(std::map<std::string, std::string>{{"TARNO_DEMO_MODEL", "drume"}});
    runtime->setMemory({(3ull << 20) + 5, 1ull << 20, (7ull << 20) - 1});
    std::optional<int> status;
    MLXModes::runMLXTime(setup, [&](int s) { status = s; });
    ASSERT_EQ(await(status), 0);
    EXPECT_EQ(out.str(), "LOAD: 0 ms (Veln Drume \xC2\xB7 Most capable)\n"
                         "=== outputs (verify these read as sensible continuations) ===\n"
                         "  \"I will be there at\" \xE2\x86\x92 \"after I will be there at\"\n"
                         "  \"Thanks so much for\" \xE2\x86\x92 \"after Thanks so much for\"\n"
                         "  \"Let me know if you\" \xE2\x86\x92 \"after Let me know if you\"\n"
                         "  \"Looking forward to\" \xE2\x86\x92 \"after Looking forward to\"\n"
                         "  \"Apologies for the\" \xE2\x86\x92 \"after Apologies for the\"\n"
                         "  \"I wanted to follow up on\" \xE2\x86\x92 \"after I wanted to follow up on\"\n"
                         "  \"Here is a summary of the\" \xE2\x86\x92 \"after Here is a summary of the\"\n"
                         "  \"The quick brown fox\" \xE2\x86\x92 \"after The quick brown fox\"\n"
                         "PER-PREDICT ms: 0, 0, 0, 0, 0, 0, 0, 0\n"
                         "MEDIAN 0 ms | MIN 0 | MAX 0\n"
                         "MLX mem \xE2\x80\x94 active 3MB, cache 1MB, peak 6MB\n");
    EXPECT_EQ(runtime->loadsStarted(), std::vector<std::string>{"mlx-community/Qwen3-VL-8B-Instruct-4bit"});
    EXPECT_EQ(runtime->turns().size(), 10u) << "two untimed predictions, then eight timed ones";
}

TEST_F(MLXModesTest, TheSplitRunMeasuresThreeKindsFiveTimesAfterTwoWarmUps)
{
    std::optional<int> status;
    MLXModes::runMLXSplit(setup, [&](int s) { status = s; });
    ASSERT_EQ(await(status), 0);
    EXPECT_EQ(out.str(), "M1 bare @1tok (per-call setup): 0 ms\n"
                         "M2 few-shot @1tok: 0 ms  \xE2\x86\x92 few-shot prefill \xE2\x89\x88 0 ms\n"
                         "M3 few-shot @24tok: 0 ms  \xE2\x86\x92 decode \xE2\x89\x88 0 ms\n");
    const auto turns = runtime->turns();
    ASSERT_EQ(turns.size(), 17u);
    EXPECT_EQ(turns[0].prompt.text, "Text: hello\nNext:");
    EXPECT_EQ(turns[0].parameters.maxTokens, 1);
    for (int round = 0; round < 5; ++round) {
        const auto& bare = turns[std::size_t(2 + round * 3)];
        EXPECT_EQ(bare.prompt.text, "Text: I will be there at\nNext:");
        EXPECT_EQ(turns[std::size_t(3 + round * 3)].parameters.maxTokens, 1);
        EXPECT_EQ(turns[std::size_t(4 + round * 3)].parameters.maxTokens, 24);
    }
}

TEST_F(MLXModesTest, ASmokeTestFailureIsPrintedAndStillEndsWith0)
{
    runtime->setResponder([](const auto&) {
        return VisionReply{"", VisionRuntimeError{VisionRuntimeError::Kind::generationFailed, "decode"}};
    });
    std::optional<int> status;
    MLXModes::runMLXTest(setup, [&](int s) { status = s; });
    ASSERT_EQ(await(status), 0);
    const VisionRuntimeError failure{VisionRuntimeError::Kind::generationFailed, "decode"};
    EXPECT_EQ(out.str(), "MLXTEST FAIL: " + failure.description() + "\n");
}

TEST_F(MLXModesTest, TheLoadRaceEndsWith4WhenThePredictionAfterTheLoadsIsEmpty)
{
    runtime->setResponder([](const auto&) { return VisionReply{"", std::nullopt}; });
    std::optional<int> status;
    MLXModes::runMLXLoadRace(setup, 5, [&](int s) { status = s; });
    ASSERT_EQ(await(status), 4);
    EXPECT_EQ(out.str(), "MLXLOADRACE: firing 5 concurrent cold load()s for mlx-community/Qwen3-VL-2B-Instruct-4bit\n"
                         "MLXLOADRACE: 5/5 load() calls returned without throwing\n"
                         "MLXLOADRACE: post-load predict => ''\n"
                         "MLXLOADRACE: FAIL \xE2\x80\x94 empty predict after concurrent load\n");
    EXPECT_EQ(runtime->loadsStarted().size(), 1u) << "concurrent callers share one load";
}

TEST_F(MLXModesTest, RaceRoundsRotateTheirOpenings)
{
    std::optional<int> status;
    MLXModes::runMLXRace(setup, 7, [&](int s) { status = s; });
    ASSERT_EQ(await(status), 0);
    std::string expected;
    for (int r = 1; r <= 7; ++r)
        expected += "MLXRACE round " + std::to_string(r) + "/7 ok\n";
    EXPECT_EQ(out.str(), expected + "MLXRACE: SURVIVED 7 rounds of 6 concurrent predicts \xE2\x9C\x93\n");

    // Whatever else a round's overtaken requests did, its newest one (the sixth) is generated:
    // rounds 1 and 7 end on opening 6, round 2 on opening 1.
    std::vector<std::string> newest;
    for (int r = 1; r <= 7; ++r)
        newest.emplace_back(MLXModes::timingPrefixes[std::size_t((5 + r - 1) % 6)]);
    std::size_t matched = 0;
    for (const auto& turn : runtime->turns()) {
        const auto typed = turn.prompt.text.substr(turn.prompt.trimmableOffset, turn.prompt.trimmableLength);
        if (matched < newest.size() && typed == newest[matched])
            ++matched;
    }
    EXPECT_EQ(matched, newest.size());
}

TEST(MLXModesDemoModelTest, OnlyTheExactTierNamesChooseATier)
{
    struct Case {
        std::optional<std::string> value;
        ModelChoice expected;
    };
    const Case cases[] = {{std::nullopt, ModelChoice::zuvo}, {"", ModelChoice::zuvo},      {"varo", ModelChoice::varo},
                          {"drume", ModelChoice::drume},     {"Drume", ModelChoice::zuvo}, {" varo", ModelChoice::zuvo}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(absent)"));
        EXPECT_EQ(MLXModes::demoModel(c.value), c.expected);
    }
}

} // namespace
} // namespace veln
