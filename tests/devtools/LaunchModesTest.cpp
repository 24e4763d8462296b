#include "devtools/LaunchModes.h"
#include "devtools/VisionProbe.h"

#include "base/Environment.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace veln {
namespace {

struct ModeRun {
    std::vector<std::string> started; // "<variable>:<text>:<count>"
    std::optional<int> exitStatus;
};

// Bodies for every switch of the table that record what ran and finish with status 7.
std::map<std::string, LaunchModeBody> recordingBodies(ModeRun& run)
{
    std::map<std::string, LaunchModeBody> bodies;
    for (const auto& mode : LaunchModes::table()) {
        bodies[mode.variable] = [&run, variable = mode.variable](const LaunchModeArgument& a, std::function<void(int)> finish) {
            run.started.push_back(variable + ":" + a.text + ":" + std::to_string(a.count));
            finish(7);
        };
    }
    return bodies;
}

TEST(LaunchModesTest, TableKeepsTheFixedTestOrderAndForms)
{
    const auto& rows = LaunchModes::table();
    ASSERT_EQ(rows.size(), 20u);
    const std::vector<std::string> order = {
        "TARNO_EVAL", "TARNO_DEMO", "TARNO_CTXTEST", "TARNO_CTXEVAL", "TARNO_PASS20", "TARNO_PREDTEST",
        "TARNO_RELOADRACE", "TARNO_BENCHRACE", "TARNO_VISIONPROBE", "TARNO_VLMTEST", "TARNO_MLXTEST",
        "TARNO_MLXBENCH", "TARNO_MLXTIME", "TARNO_MLXSPLIT", "TARNO_MLXDEMO", "TARNO_MLXRACE",
        "TARNO_MLXLOADRACE", "TARNO_BACKTEST", "TARNO_AXPROBE", "TARNO_INSTANT_BACKTEST"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(rows[i].variable, order[i]);
        EXPECT_EQ(rows[i].row, static_cast<int>(i) + 1);
        const bool inlined = order[i] == "TARNO_VISIONPROBE" || order[i] == "TARNO_VLMTEST" || order[i] == "TARNO_BACKTEST"
                             || order[i] == "TARNO_INSTANT_BACKTEST";
        EXPECT_EQ(rows[i].form, inlined ? LaunchModeForm::inlined : LaunchModeForm::task);
    }
    EXPECT_EQ(rows[6].defaultCount, 20);
    EXPECT_EQ(rows[15].defaultCount, 15);
    EXPECT_EQ(rows[16].defaultCount, 4);
    EXPECT_EQ(rows[18].value, LaunchModeValue::text);
    EXPECT_EQ(rows[19].value, LaunchModeValue::text);
}

TEST(LaunchModesTest, ParseCountAcceptsOnlyASignedDecimalWithinRange)
{
    struct Case {
        const char* name;
        std::string value;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"plain", "12", 12},
        {"leading plus", "+7", 7},
        {"zero", "0", 0},
        {"negative kept for the caller", "-3", -3},
        {"empty", "", 20},
        {"letters", "abc", 20},
        {"space before", " 5", 20},
        {"space after", "5 ", 20},
        {"sign only", "+", 20},
        {"double sign", "+-5", 20},
        {"decimal point", "1.5", 20},
        {"max", "9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"min", "-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"overflow", "9223372036854775808", 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LaunchModes::parseCount(c.value, 20), c.expected);
    }
}

TEST(LaunchModesTest, NoSwitchMeansNoModeAndTheNormalLaunchRuns)
{
    test::TestLoop t;
    Environment::Override env({{"TARNO_OPEN_DEBUG", ""}, {"TARNO_EVALX", "1"}});
    ModeRun run;
    EXPECT_FALSE(LaunchModes::dispatch(recordingBodies(run), [&](int s) { run.exitStatus = s; }));
    t.loop.runPending();
    EXPECT_TRUE(run.started.empty());
    EXPECT_FALSE(run.exitStatus);
}

TEST(LaunchModesTest, TheEarlierRowWinsAndOnlyItRuns)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string expected;
    };
    const Case cases[] = {
        {"demo and eval", {{"TARNO_DEMO", "1"}, {"TARNO_EVAL", "2"}}, "TARNO_EVAL:2:0"},
        {"backtest and eval", {{"TARNO_BACKTEST", ""}, {"TARNO_EVAL", ""}}, "TARNO_EVAL::0"},
        {"mlxtest and vlmtest", {{"TARNO_MLXTEST", "x"}, {"TARNO_VLMTEST", "y"}}, "TARNO_VLMTEST:y:0"},
        {"empty axprobe", {{"TARNO_AXPROBE", ""}}, "TARNO_AXPROBE::0"},
        {"axprobe fragment as written", {{"TARNO_AXPROBE", " Safari "}}, "TARNO_AXPROBE: Safari :0"},
        {"empty reload race takes its default", {{"TARNO_RELOADRACE", ""}}, "TARNO_RELOADRACE::20"},
        {"reload race with letters", {{"TARNO_RELOADRACE", "many"}}, "TARNO_RELOADRACE:many:20"},
        {"reload race with plus", {{"TARNO_RELOADRACE", "+3"}}, "TARNO_RELOADRACE:+3:3"},
        {"reload race zero", {{"TARNO_RELOADRACE", "0"}}, "TARNO_RELOADRACE:0:0"},
        {"mlx race default", {{"TARNO_MLXRACE", ""}}, "TARNO_MLXRACE::15"},
        {"mlx load race default", {{"TARNO_MLXLOADRACE", "4x"}}, "TARNO_MLXLOADRACE:4x:4"},
        {"reload race above its cap", {{"TARNO_RELOADRACE", "9223372036854775807"}}, "TARNO_RELOADRACE:9223372036854775807:100000"},
        {"mlx race at its cap", {{"TARNO_MLXRACE", "100000"}}, "TARNO_MLXRACE:100000:100000"},
        {"mlx load race above its cap", {{"TARNO_MLXLOADRACE", "1000"}}, "TARNO_MLXLOADRACE:1000:256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestLoop t;
        Environment::Override env(c.env);
        ModeRun run;
        ASSERT_TRUE(LaunchModes::dispatch(recordingBodies(run), [&](int s) { run.exitStatus = s; }));
        t.loop.runPending();
        EXPECT_EQ(run.started, std::vector<std::string>{c.expected});
        EXPECT_EQ(run.exitStatus, 7);
    }
}

TEST(LaunchModesTest, TaskModesRunOnTheMainLoopAfterTheHandlerReturnedInlineModesAtOnce)
{
    {
        test::TestLoop t;
        Environment::Override env(std::map<std::string, std::string>{{"TARNO_EVAL", ""}});
        ModeRun run;
        ASSERT_TRUE(LaunchModes::dispatch(recordingBodies(run), [&](int s) { run.exitStatus = s; }));
        EXPECT_TRUE(run.started.empty()) << "a task mode must not run inside the launch handler";
        t.loop.runPending();
        EXPECT_EQ(run.started.size(), 1u);
    }
    {
        test::TestLoop t;
        Environment::Override env(std::map<std::string, std::string>{{"TARNO_BACKTEST", ""}});
        ModeRun run;
        ASSERT_TRUE(LaunchModes::dispatch(recordingBodies(run), [&](int s) { run.exitStatus = s; }));
        EXPECT_EQ(run.started.size(), 1u) << "an inline mode runs inside the launch handler";
        EXPECT_EQ(run.exitStatus, 7);
    }
}

TEST(LaunchModesTest, AModeFinishesOnceEvenWhenItsBodyCallsFinishTwice)
{
    test::TestLoop t;
    Environment::Override env(std::map<std::string, std::string>{{"TARNO_BENCHRACE", ""}});
    std::vector<int> statuses;
    std::map<std::string, LaunchModeBody> bodies;
    bodies["TARNO_BENCHRACE"] = [](const LaunchModeArgument&, std::function<void(int)> finish) {
        finish(2);
        finish(0);
    };
    ASSERT_TRUE(LaunchModes::dispatch(bodies, [&](int s) { statuses.push_back(s); }));
    t.loop.runPending();
    EXPECT_EQ(statuses, std::vector<int>{2});
}

TEST(LaunchModesTest, AModeNotBuiltPrintsOneLineNamingItselfAndEndsWithStatus2)
{
    test::TestLoop t;
    Environment::Override env({{"TARNO_CTXEVAL", ""}, {"TARNO_MLXBENCH", ""}});
    std::optional<int> status;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(LaunchModes::dispatch({}, [&](int s) { status = s; }));
    t.loop.runPending();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "CTXEVAL: developer mode TARNO_CTXEVAL (ContextEval.run()) is not built yet; nothing ran\n");
    EXPECT_EQ(status, 2);
}

TEST(LaunchModesTest, EveryModeOfTheTableIsBuilt)
{
    const auto bodies = LaunchModes::builtBodies();
    for (const auto& mode : LaunchModes::table()) {
        const auto body = bodies.find(mode.variable);
        EXPECT_TRUE(body != bodies.end() && body->second) << mode.variable;
    }
}

TEST(LaunchModesTest, ANegativeCountIsRefusedWithStatus2AndTheBodyNeverRuns)
{
    test::TestLoop t;
    Environment::Override env(std::map<std::string, std::string>{{"TARNO_MLXRACE", "-4"}});
    ModeRun run;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(LaunchModes::dispatch(recordingBodies(run), [&](int s) { run.exitStatus = s; }));
    t.loop.runPending();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "MLXRACE: the count must not be negative (got -4)\n");
    EXPECT_TRUE(run.started.empty());
    EXPECT_EQ(run.exitStatus, 2);
}

TEST(VisionProbeTest, ReportsTheLibraryDefaultsAndTheRuntimeSummary)
{
    const auto defaults = VisionProbe::libraryDefaults();
    EXPECT_EQ(defaults.marker, "<__media__>");
    EXPECT_GT(defaults.threads, 0);

    const auto lines = VisionProbe::reportLines({"<m>", true, 4}, "backend=llama · chip=? · mlxUsable=false");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "VISIONPROBE: libmtmd linked ✓  marker=<m>  use_gpu=true  n_threads=4");
    EXPECT_EQ(lines[1], "VISIONPROBE: InferenceRuntime → backend=llama · chip=? · mlxUsable=false");
}

TEST(VisionProbeTest, TheBuiltProbeRunsInlineAndEndsWithStatus0)
{
    test::TestLoop t;
    ScopedPlatform p(sim::SimPlatform::make());
    Environment::Override env(std::map<std::string, std::string>{{"TARNO_VISIONPROBE", ""}, {"TARNO_AXPROBE", ""}});
    std::optional<int> status;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(LaunchModes::dispatch(LaunchModes::builtBodies(), [&](int s) { status = s; }));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0) << "an inline mode ends inside the launch handler";
    EXPECT_TRUE(out.starts_with("VISIONPROBE: libmtmd linked ✓  marker=<__media__>  use_gpu=")) << out;
    EXPECT_NE(out.find("\nVISIONPROBE: InferenceRuntime → backend="), std::string::npos) << out;
}

} // namespace
} // namespace veln

namespace veln {
namespace {

TEST(LaunchModesTest, BacktestSwitchRunsTheBuiltBacktestAndEndsWithItsStatus)
{
    test::TestLoop t;
    test::TempDir dir;
    const auto corpus = dir.path() / "fifty.txt";
    {
        std::ofstream out(corpus);
        for (int i = 0; i < 50; ++i)
            out << "word" << i << ' ';
    }
    Environment::Override env({{"TARNO_BACKTEST", ""}, {"TARNO_BACKTEST_FILE", corpus.string()}});
    std::optional<int> status;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(LaunchModes::dispatch(LaunchModes::builtBodies(), [&](int s) { status = s; }));
    t.loop.runPending();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, std::optional<int>(2)) << "a corpus of 50 words is refused";
}

} // namespace
} // namespace veln
