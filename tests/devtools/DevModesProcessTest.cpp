// The stress, timing and race modes as whole processes: the application binary started with
// nothing but its environment, on the tiny deterministic model (through TARNO_GGUF or a vision model
// list), printing its exact lines and ending with the mode table's statuses.
#include "support/BmpFile.h"
#include "VelnProcessFixture.h"
#include "support/ChildProcess.h"
#include "support/DocumentFixtures.h"
#include "support/TempDir.h"
#include "support/TinyModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace veln {
namespace {

class DevModesProcessTest : public test::VelnProcessFixture {
protected:
    // The vision model list the MLX engine's runtime reads: the smallest tier's identifier names the
    // deterministic model with the image projector; other identifiers are not listed.
    void listVisionModels() const
    {
        const auto folder = home.path() / "data/Tarno";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "vision-models.json")
            << R"({"mlx-community/Qwen3-VL-2B-Instruct-4bit": {"model": ")" << TinyModels::kDeterministicPath
            << R"(", "projector": ")" << TinyModels::kProjectorPath << R"("}})";
    }

    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
};

TEST_F(DevModesProcessTest, ReloadRaceCountsAndLoadFailure)
{
    auto one = runVeln({{"TARNO_RELOADRACE", "+1"}});
    EXPECT_EQ(one.exitCode, 0) << one.err;
    EXPECT_EQ(one.out, "RELOADRACE: iter 1/1 survived\n"
                       "RELOADRACE: SURVIVED 1 reload-during-generation iterations \xE2\x9C\x93\n");

    // Nothing raced: no survived claim.
    auto none = runVeln({{"TARNO_RELOADRACE", "0"}});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "RELOADRACE: ran 0 reload-during-generation iterations (nothing raced)\n");

    for (const char* count : {"", "0", "3"}) {
        SCOPED_TRACE(count);
        auto missing = runVeln({{"TARNO_RELOADRACE", count}, {"TARNO_GGUF", "/nonexistent.gguf"}});
        EXPECT_EQ(missing.exitCode, 2);
        const auto printed = lines(missing.out);
        ASSERT_EQ(printed.size(), 1u) << missing.out;
        EXPECT_TRUE(printed[0].starts_with("RELOADRACE: load failed: ")) << printed[0];
    }
}

TEST_F(DevModesProcessTest, BenchRacePrintsThreeBenchmarksThenSurvives)
{
    auto ran = runVeln({{"TARNO_BENCHRACE", ""}});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    const auto printed = lines(ran.out);
    ASSERT_EQ(printed.size(), 4u) << ran.out;
    for (int k = 1; k <= 3; ++k) {
        const auto& line = printed[std::size_t(k - 1)];
        EXPECT_TRUE(line.starts_with("BENCHRACE: bench " + std::to_string(k) + "/3 ok \xE2\x80\x94 median ")) << line;
        EXPECT_TRUE(line.ends_with(" ms")) << line;
    }
    EXPECT_EQ(printed[3], "BENCHRACE: SURVIVED benchmark-under-summarize \xE2\x9C\x93");

    auto missing = runVeln({{"TARNO_BENCHRACE", ""}, {"TARNO_GGUF", "/nonexistent.gguf"}});
    EXPECT_EQ(missing.exitCode, 2);
    ASSERT_EQ(lines(missing.out).size(), 1u) << missing.out;
    EXPECT_TRUE(missing.out.starts_with("BENCHRACE: load failed: ")) << missing.out;
}

TEST_F(DevModesProcessTest, MLXSmokeTestReportsGenerationFailuresOnlyInItsOutput)
{
    listVisionModels();
    RgbImage shot{48, 32, {}};
    for (int i = 0; i < 48 * 32; ++i)
        shot.pixels.insert(shot.pixels.end(), {std::uint8_t(i), std::uint8_t(i * 5), std::uint8_t(90)});
    test::writeBmp(work.path() / "shot.bmp", shot);

    // The tier variable does not reach the smoke test: it always loads the smallest model.
    auto ran = runVeln({{"TARNO_MLXTEST", ""}, {"TARNO_MLX_IMAGE", "shot.bmp"}, {"TARNO_DEMO_MODEL", "varo"}});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.out, "MLXTEST text: great meeting next week!\nMLXTEST vision: great meeting next week!\n");

    auto emptyImage = runVeln({{"TARNO_MLXTEST", ""}, {"TARNO_MLX_IMAGE", ""}});
    EXPECT_EQ(emptyImage.exitCode, 0);
    const auto printed = lines(emptyImage.out);
    ASSERT_EQ(printed.size(), 2u) << emptyImage.out;
    EXPECT_EQ(printed[0], "MLXTEST text: great meeting next week!");
    EXPECT_TRUE(printed[1].starts_with("MLXTEST FAIL: ")) << printed[1];

    std::filesystem::remove(home.path() / "data/Tarno/vision-models.json");
    auto unlisted = runVeln({{"TARNO_MLXTEST", ""}});
    EXPECT_EQ(unlisted.exitCode, 2) << "a failed load is no run";
    ASSERT_EQ(lines(unlisted.out).size(), 1u) << unlisted.out;
    EXPECT_TRUE(unlisted.out.starts_with("MLXTEST FAIL: ")) << unlisted.out;
}

TEST_F(DevModesProcessTest, MLXTimingRunsPrintTheirFiguresAndFailTheirLoadsWithStatus2)
{
    listVisionModels();
    // A capitalised tier name is no tier: the smallest one is timed.
    auto timed = runVeln({{"TARNO_MLXTIME", ""}, {"TARNO_DEMO_MODEL", "Varo"}});
    EXPECT_EQ(timed.exitCode, 0) << timed.err;
    const auto printed = lines(timed.out);
    ASSERT_EQ(printed.size(), 13u) << timed.out;
    EXPECT_TRUE(printed[0].starts_with("LOAD: ") && printed[0].ends_with(" ms (Veln Zuvo \xC2\xB7 Balanced)"))
        << printed[0];
    EXPECT_EQ(printed[1], "=== outputs (verify these read as sensible continuations) ===");
    EXPECT_EQ(printed[2], "  \"I will be there at\" \xE2\x86\x92 \"great meeting next week!\"");
    EXPECT_EQ(printed[9], "  \"The quick brown fox\" \xE2\x86\x92 \"great meeting next week!\"");
    EXPECT_TRUE(printed[10].starts_with("PER-PREDICT ms: ")) << printed[10];
    EXPECT_EQ(std::count(printed[10].begin(), printed[10].end(), ','), 7) << printed[10];
    EXPECT_TRUE(printed[11].starts_with("MEDIAN ") && printed[11].find(" ms | MIN ") != std::string::npos) << printed[11];
    EXPECT_TRUE(printed[12].starts_with("MLX mem \xE2\x80\x94 active ") && printed[12].ends_with("MB")) << printed[12];

    auto split = runVeln({{"TARNO_MLXSPLIT", ""}});
    EXPECT_EQ(split.exitCode, 0) << split.err;
    const auto splitLines = lines(split.out);
    ASSERT_EQ(splitLines.size(), 3u) << split.out;
    EXPECT_TRUE(splitLines[0].starts_with("M1 bare @1tok (per-call setup): ")) << splitLines[0];
    EXPECT_NE(splitLines[1].find(" ms  \xE2\x86\x92 few-shot prefill \xE2\x89\x88 "), std::string::npos) << splitLines[1];
    EXPECT_TRUE(splitLines[2].starts_with("M3 few-shot @24tok: ")) << splitLines[2];
    EXPECT_NE(splitLines[2].find(" ms  \xE2\x86\x92 decode \xE2\x89\x88 "), std::string::npos) << splitLines[2];

    struct Case {
        const char* mode;
        const char* failure;
    };
    for (const Case& c : {Case{"TARNO_MLXTIME", "MLXTIME load fail: "}, Case{"TARNO_MLXSPLIT", "SPLIT load fail: "},
                          Case{"TARNO_MLXRACE", "MLXRACE load failed: "}}) {
        SCOPED_TRACE(c.mode);
        auto failed = runVeln({{c.mode, ""}, {"TARNO_DEMO_MODEL", "drume"}});
        EXPECT_EQ(failed.exitCode, 2);
        ASSERT_EQ(lines(failed.out).size(), 1u) << failed.out;
        EXPECT_TRUE(failed.out.starts_with(c.failure)) << failed.out;
    }
}

TEST_F(DevModesProcessTest, MLXRaceAndLoadRaceStatuses)
{
    listVisionModels();
    auto raced = runVeln({{"TARNO_MLXRACE", "2"}});
    EXPECT_EQ(raced.exitCode, 0) << raced.err;
    EXPECT_EQ(raced.out, "MLXRACE round 1/2 ok\nMLXRACE round 2/2 ok\n"
                         "MLXRACE: SURVIVED 2 rounds of 6 concurrent predicts \xE2\x9C\x93\n");
    auto none = runVeln({{"TARNO_MLXRACE", "0"}});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "MLXRACE: ran 0 rounds of 6 concurrent predicts (nothing raced)\n");

    const std::string firing = "MLXLOADRACE: firing 3 concurrent cold load()s for mlx-community/Qwen3-VL-2B-Instruct-4bit\n";
    auto loaded = runVeln({{"TARNO_MLXLOADRACE", "3"}});
    EXPECT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_EQ(loaded.out, firing + "MLXLOADRACE: 3/3 load() calls returned without throwing\n"
                                   "MLXLOADRACE: post-load predict => 'great meeting next week!'\n"
                                   "MLXLOADRACE: SURVIVED 3 concurrent cold load()s + predict \xE2\x9C\x93\n");

    auto noLoads = runVeln({{"TARNO_MLXLOADRACE", "0"}});
    EXPECT_EQ(noLoads.exitCode, 3);
    EXPECT_EQ(noLoads.out, "MLXLOADRACE: firing 0 concurrent cold load()s for mlx-community/Qwen3-VL-2B-Instruct-4bit\n"
                           "MLXLOADRACE: 0/0 load() calls returned without throwing\n"
                           "MLXLOADRACE: FAIL \xE2\x80\x94 container not loaded\n");

    auto unlisted = runVeln({{"TARNO_MLXLOADRACE", "2"}, {"TARNO_DEMO_MODEL", "varo"}});
    EXPECT_EQ(unlisted.exitCode, 3);
    const auto printed = lines(unlisted.out);
    ASSERT_EQ(printed.size(), 5u) << unlisted.out;
    EXPECT_TRUE(printed[1].starts_with("MLXLOADRACE: a load() threw: ")) << printed[1];
    EXPECT_TRUE(printed[2].starts_with("MLXLOADRACE: a load() threw: ")) << printed[2];
    EXPECT_EQ(printed[3], "MLXLOADRACE: 0/2 load() calls returned without throwing");
    EXPECT_EQ(printed[4], "MLXLOADRACE: FAIL \xE2\x80\x94 container not loaded");
}

TEST_F(DevModesProcessTest, ConsoleDemoRunsItsSectionsAndGroundsPredictionsInScreenshots)
{
    std::ofstream(work.path() / "shot.png", std::ios::binary)
        << test::makeTextPng({"TickMarket", "Corvane Deeps 200 diver", "Add to watch list"});
    const std::string profile(200, 'p');
    auto ran = runVeln({{"TARNO_DEMO", ""},
                        {"TARNO_DEMO_PROFILE", profile},
                        {"TARNO_DEMO_ACTIVITY", "writing an email"},
                        {"TARNO_DEMO_CONTEXT", "Flights to Lisbon"},
                        {"TARNO_SUMM", "Inbox, Compose, Send"},
                        {"TARNO_DEMO_PREFIXES", "Thanks for the |Could we "},
                        {"TARNO_DEMO_IMGS", " missing.png , ,shot.png"}});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    const auto printed = lines(ran.out);
    const std::vector<std::string> head = {
        "== TARNO DEMO, model Veln Zuvo \xC2\xB7 Balanced ==",
        "== profile injected: " + profile.substr(0, 80) + "\xE2\x80\xA6 ==",
        "== activity: writing an email ==",
        "== context (via composer): Flights to Lisbon ==",
        "== SUMMARY: great meeting next week! ==",
        "== SUMMARY: great meeting next week! ==",
        "== SUMMARY: great meeting next week! ==",
        "",
        "-- A. Single-chunk predictions (email / chat / notes) --",
    };
    ASSERT_EQ(printed.size(), 29u) << ran.out;
    EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.begin() + 9), head);
    EXPECT_TRUE(printed[9].starts_with("  [SHOWN conf 1.00 ")) << printed[9];
    EXPECT_TRUE(printed[9].ends_with("ms] 'Thanks for the ' \xE2\x87\x92 'great meeting next week!'")) << printed[9];
    EXPECT_TRUE(printed[10].ends_with("ms] 'Could we ' \xE2\x87\x92 'great meeting next week!'")) << printed[10];
    const std::vector<std::string> chains = {
        "",
        "-- B. Full 8\xE2\x80\x93" "10 word sentences built by TAB-chaining chunks --",
        "  'Hi team, \xE2\x80\xA6' \xE2\x87\x92 Hi team, great meeting next week!",
        "  'Just a quick note to say \xE2\x80\xA6' \xE2\x87\x92 Just a quick note to say great meeting next week!",
        "  'I'm writing to let you know that \xE2\x80\xA6' \xE2\x87\x92 I'm writing to let you know that great meeting next week!",
        "  'Hey, are we still on for \xE2\x80\xA6' \xE2\x87\x92 Hey, are we still on for great meeting next week!",
        "",
        "-- C. Screen-context grounding (browser screenshots \xE2\x86\x92 OCR \xE2\x86\x92 naming the item) --",
        "  [could not load image: missing.png]",
        "",
        "  screenshot: shot.png",
    };
    EXPECT_EQ(std::vector<std::string>(printed.begin() + 11, printed.begin() + 22), chains);
    EXPECT_TRUE(printed[22].starts_with("  OCR head: ")) << printed[22];
    EXPECT_NE(printed[22].find("Corvane"), std::string::npos) << printed[22];
    EXPECT_EQ(printed[23], "    [SHOWN] 'I'm looking at the ' \xE2\x87\x92 'great meeting next week!'");
    EXPECT_EQ(printed[26], "    [SHOWN] 'What do you think of the ' \xE2\x87\x92 'great meeting next week!'");
    EXPECT_EQ(std::vector<std::string>(printed.begin() + 27, printed.end()),
              (std::vector<std::string>{"", "== DEMO COMPLETE =="}));

    // Only separators: the eight built-in openings.
    auto builtIn = runVeln({{"TARNO_DEMO", ""}, {"TARNO_DEMO_PREFIXES", "|"}});
    EXPECT_EQ(builtIn.exitCode, 0);
    EXPECT_EQ(std::count(builtIn.out.begin(), builtIn.out.end(), '\n'), 2 + 8 + 7 + 2) << builtIn.out;

    auto failed = runVeln({{"TARNO_DEMO", ""}, {"TARNO_GGUF", "/nonexistent.gguf"}});
    EXPECT_EQ(failed.exitCode, 2) << "a demo that showed nothing does not end as if it had";
    const auto failedLines = lines(failed.out);
    ASSERT_EQ(failedLines.size(), 2u) << failed.out;
    EXPECT_TRUE(failedLines[1].starts_with("DEMO load failed: ")) << failed.out;
}

TEST_F(DevModesProcessTest, MLXDemoTimesOneCleanedPredictionPerOpening)
{
    listVisionModels();
    auto ran = runVeln({{"TARNO_MLXDEMO", ""},
                        {"TARNO_DEMO_MODEL", "Zuvo"},
                        {"TARNO_DEMO_CONTEXT", "Flights to Lisbon"},
                        {"TARNO_DEMO_PREFIXES", "Thanks for the |Could we "}});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    const auto printed = lines(ran.out);
    ASSERT_EQ(printed.size(), 5u) << ran.out;
    EXPECT_EQ(printed[0], "== MLX DEMO, Veln Zuvo \xC2\xB7 Balanced ==");
    EXPECT_EQ(printed[1], "== context: Flights to Lisbon ==");
    EXPECT_TRUE(printed[2].starts_with("  [") && printed[2].ends_with("ms] 'Thanks for the ' \xE2\x87\x92 'great meeting next week!'"))
        << printed[2];
    EXPECT_TRUE(printed[3].ends_with("ms] 'Could we ' \xE2\x87\x92 'great meeting next week!'")) << printed[3];
    EXPECT_EQ(printed[4], "== MLXDEMO COMPLETE ==");

    auto none = runVeln({{"TARNO_MLXDEMO", ""}, {"TARNO_DEMO_PREFIXES", "||"}});
    EXPECT_EQ(none.exitCode, 0);
    EXPECT_EQ(none.out, "== MLX DEMO, Veln Zuvo \xC2\xB7 Balanced ==\n== MLXDEMO COMPLETE ==\n");

    auto failed = runVeln({{"TARNO_MLXDEMO", ""}, {"TARNO_DEMO_MODEL", "drume"}});
    EXPECT_EQ(failed.exitCode, 2);
    const auto failedLines = lines(failed.out);
    ASSERT_EQ(failedLines.size(), 2u) << failed.out;
    EXPECT_EQ(failedLines[0], "== MLX DEMO, Veln Drume \xC2\xB7 Most capable ==");
    EXPECT_TRUE(failedLines[1].starts_with("MLXDEMO load failed: ")) << failedLines[1];
}

TEST_F(DevModesProcessTest, MLXBenchmarkStatuses)
{
    listVisionModels();
    std::filesystem::create_directories(work.path() / "Tests/predtest");
    std::ofstream(work.path() / "Tests/predtest/cases.json")
        << R"({"cases":[{"id":"one","modality":"email","typed":"Hi Sam, thanks for the ","profile":"","events":[]}]})";
    auto ran = runVeln({{"TARNO_MLXBENCH", ""}});
    EXPECT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.out, "== MLXBENCH mlx-community/Qwen3-VL-2B-Instruct-4bit \xC2\xB7 1 cases ==\n"
                       "RAN \xC2\xB7 [bench/email] one  \xE2\x86\x92 [mlx] great meeting next week!\n");

    auto unlisted = runVeln({{"TARNO_MLXBENCH", ""}, {"TARNO_MLXBENCH_MODEL", "vision/unlisted"}});
    EXPECT_EQ(unlisted.exitCode, 2);
    EXPECT_TRUE(unlisted.out.starts_with("MLXBENCH: model load failed \xE2\x80\x94 ")) << unlisted.out;
    EXPECT_EQ(lines(unlisted.out).size(), 1u);

    for (const char* path : {"", "missing.json"}) {
        SCOPED_TRACE(path);
        auto missing = runVeln({{"TARNO_MLXBENCH", ""}, {"TARNO_MLXBENCH_CASES", path}});
        EXPECT_EQ(missing.exitCode, 2);
        EXPECT_EQ(missing.out, std::string("MLXBENCH: could not load ") + path + "\n");
    }
}

TEST_F(DevModesProcessTest, VisionModelProbeStagesAndStatuses)
{
    RgbImage shot{48, 32, {}};
    for (int i = 0; i < 48 * 32; ++i)
        shot.pixels.insert(shot.pixels.end(), {std::uint8_t(i), std::uint8_t(i * 7), std::uint8_t(40)});
    test::writeBmp(work.path() / "shot.bmp", shot);
    const std::map<std::string, std::string> probe = {{"TARNO_VLMTEST", ""},
                                                      {"TARNO_VLM_MODEL", TinyModels::kDeterministicPath},
                                                      {"TARNO_VLM_MMPROJ", TinyModels::kProjectorPath},
                                                      {"TARNO_VLM_IMAGE", "shot.bmp"}};
    const auto with = [&](std::map<std::string, std::string> changes) {
        auto env = probe;
        for (auto& [name, value] : changes)
            env[name] = value;
        return env;
    };

    auto described = runVeln(with({{"TARNO_VLM_MAXTOK", "+24"}}));
    EXPECT_EQ(described.exitCode, 0) << described.err;
    auto printed = lines(described.out);
    ASSERT_EQ(printed.size(), 3u) << described.out;
    EXPECT_EQ(printed[0], "VLMTEST: vision supported = true");
    EXPECT_TRUE(printed[1].starts_with("VLMTEST: chunks=")) << printed[1];
    EXPECT_NE(printed[1].find(" tokens="), std::string::npos);
    EXPECT_EQ(printed[2], "VLMTEST: DESCRIPTION \xE2\x86\x92 great meeting next week!");

    auto none = runVeln(with({{"TARNO_VLM_MAXTOK", "0"}}));
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(none.out.ends_with("VLMTEST: DESCRIPTION \xE2\x86\x92 \n")) << none.out;

    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string last;
    };
    auto missingImage = probe;
    missingImage.erase("TARNO_VLM_IMAGE");
    const Case failures[] = {
        {"a required variable absent", missingImage, "VLMTEST: need TARNO_VLM_MODEL, TARNO_VLM_MMPROJ, TARNO_VLM_IMAGE"},
        {"no model file", with({{"TARNO_VLM_MODEL", "/nonexistent.gguf"}}),
         "VLMTEST: model load failed \xE2\x80\x94 /nonexistent.gguf"},
        {"a model as projector", with({{"TARNO_VLM_MMPROJ", TinyModels::kDeterministicPath}}),
         std::string("VLMTEST: mtmd_init_from_file failed \xE2\x80\x94 ") + TinyModels::kDeterministicPath},
        {"no image", with({{"TARNO_VLM_IMAGE", "missing.png"}}), "VLMTEST: bitmap load failed \xE2\x80\x94 missing.png"},
        {"a negative limit", with({{"TARNO_VLM_MAXTOK", "-1"}}), "VLMTEST: the token limit must not be negative (got -1)"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        auto failed = runVeln(c.env);
        EXPECT_EQ(failed.exitCode, 2);
        printed = lines(failed.out);
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back(), c.last) << failed.out;
    }
}

TEST_F(DevModesProcessTest, ContextHarnessReportsAndItsJsonLine)
{
    auto report = runVeln({{"TARNO_CTXTEST", ""}, {"TARNO_CTXTEST_MODEL", "zuvo"}});
    EXPECT_EQ(report.exitCode, 0) << report.err;
    EXPECT_TRUE(report.out.starts_with("\n== TARNO CONTEXT-ENGINE TEST \xE2\x80\x94 model zuvo \xC2\xB7 8 scenarios ==\n\n"))
        << report.out;
    EXPECT_NE(report.out.find("\xE2\x80\xA2 recency-decay-stale  noleak\xE2\x9C\x93\n"), std::string::npos) << report.out;
    EXPECT_NE(report.out.find("  predict: great meeting next week!\n"), std::string::npos);
    EXPECT_NE(report.out.find("/9 checks passed ==\n\n"), std::string::npos) << report.out;

    auto json = runVeln({{"TARNO_CTXTEST", ""}, {"TARNO_CTXTEST_GGUF", TinyModels::kDeterministicPath},
                         {"TARNO_CTXTEST_NAME", "tiny"}, {"TARNO_CTXTEST_JSON", ""}});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    ASSERT_EQ(lines(json.out).size(), 1u) << json.out;
    EXPECT_TRUE(json.out.starts_with("{\"model\":\"tiny\",\"results\":[{\"name\":\"hero-browser\xE2\x86\x92messages\",\"typed\":"))
        << json.out;

    auto unknown = runVeln({{"TARNO_CTXTEST", ""}});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "CTXTEST: unknown model 'granite4_1bBase'\n");
    auto failed = runVeln({{"TARNO_CTXTEST", ""}, {"TARNO_CTXTEST_GGUF", "/nonexistent.gguf"}});
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_TRUE(failed.out.starts_with("CTXTEST: GGUF load failed \xE2\x80\x94 ")) << failed.out;
}

TEST_F(DevModesProcessTest, ContextEvaluationStatuses)
{
    // The deterministic model's summaries name nothing of the screens: checks fail, status 1.
    auto ran = runVeln({{"TARNO_CTXEVAL", ""}});
    EXPECT_EQ(ran.exitCode, 1) << ran.err;
    EXPECT_TRUE(ran.out.starts_with("== VELN CONTEXT EVAL \xE2\x80\x94 model zuvo ==\n\nEMAIL SUMMARY: ")) << ran.out;
    EXPECT_NE(ran.out.find("\nFAIL  watch.brand-corvane  \xE2\x86\x90 "), std::string::npos) << ran.out;
    EXPECT_NE(ran.out.find("\nPASS  guard.rejects-shot-entity\n"), std::string::npos);
    EXPECT_TRUE(ran.out.ends_with("/44 passed\n")) << ran.out;

    auto unknown = runVeln({{"TARNO_CTXEVAL", ""}, {"TARNO_CTXEVAL_MODEL", "Zuvo"}});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "CTXEVAL: unknown model 'Zuvo'\n");
    auto failed = runVeln({{"TARNO_CTXEVAL", ""}, {"TARNO_GGUF", "/nonexistent.gguf"}});
    EXPECT_EQ(failed.exitCode, 2);
    EXPECT_TRUE(failed.out.starts_with("CTXEVAL: model load failed \xE2\x80\x94 ")) << failed.out;
}

TEST_F(DevModesProcessTest, AccessibilityProbeWithoutAMatchEndsAtOnce)
{
    auto probed = runVeln({{"TARNO_AXPROBE", "NoSuchApp.Anywhere"}});
    EXPECT_EQ(probed.exitCode, 0) << probed.err;
    EXPECT_EQ(probed.out, "AXPROBE: no running app matching 'nosuchapp.anywhere'\n");
}

} // namespace
} // namespace veln
