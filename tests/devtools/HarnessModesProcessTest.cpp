// The evaluation, prediction-test and twenty-case modes as whole processes: the application binary
// started with nothing but its environment, on the tiny deterministic model, ending with the
// modes' exit statuses and leaving nothing behind in its temporary folder.
#include "VelnProcessFixture.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TinyModels.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace veln {
namespace {

class HarnessModesProcessTest : public test::VelnProcessFixture {
protected:
    void writeCases(const std::string& json) const
    {
        std::filesystem::create_directories(work.path() / "Tests/predtest");
        std::ofstream(work.path() / "Tests/predtest/cases.json") << json;
    }

    bool tempIsEmpty() const
    {
        return std::filesystem::directory_iterator(home.path() / "tmp") == std::filesystem::directory_iterator();
    }
};

TEST_F(HarnessModesProcessTest, PredictionTestStatuses)
{
    // The deterministic model always goes on with "great meeting next week!".
    writeCases(R"({"cases":[{"id":"one","typed":"Hi Sam, thanks for the ","expectAny":["great"]},
                            {"id":"two","typed":"Could we move it to ","expectAbsent":["holiday"],"reps":0}]})");
    auto passed = runVeln({{"TARNO_PREDTEST", ""}, {"TARNO_PREDTEST_MODEL", "zuvo"}});
    EXPECT_EQ(passed.exitCode, 0) << passed.out << passed.err;
    EXPECT_NE(passed.out.find("== TARNO PREDTEST \xE2\x80\x94 model zuvo \xC2\xB7 2 cases ==\n"), std::string::npos);
    EXPECT_NE(passed.out.find("PASS \xC2\xB7 [uncategorized/none] one  \xE2\x86\x92 [llm] "), std::string::npos)
        << passed.out;
    EXPECT_NE(passed.out.find("**Overall: 2/2 (100%)**"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(work.path() / "docs/predtest/report.md"));
    EXPECT_EQ(passed.out.find("PREDTEST 2/2"), std::string::npos) << "progress stays on standard error";
    EXPECT_NE(passed.err.find("PREDTEST 2/2"), std::string::npos) << passed.err;
    EXPECT_TRUE(tempIsEmpty());

    writeCases(R"({"cases":[{"id":"one","typed":"Hi Sam, thanks for the ","expectAny":["zebra"]}]})");
    auto failed = runVeln({{"TARNO_PREDTEST", ""}, {"TARNO_PREDTEST_GGUF", TinyModels::kDeterministicPath},
                           {"TARNO_PREDTEST_NAME", "tiny"}});
    EXPECT_EQ(failed.exitCode, 1) << failed.out << failed.err;
    EXPECT_NE(failed.out.find("FAIL \xC2\xB7 [uncategorized/none] one"), std::string::npos) << failed.out;
    EXPECT_TRUE(tempIsEmpty());

    auto unknown = runVeln({{"TARNO_PREDTEST", ""}});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "PREDTEST: unknown model 'qwen3bBase'\n");

    std::filesystem::remove(work.path() / "Tests/predtest/cases.json");
    auto missing = runVeln({{"TARNO_PREDTEST", ""}, {"TARNO_PREDTEST_MODEL", "zuvo"}});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.out.starts_with("PREDTEST: could not load cases from Tests/predtest/cases.json\n")) << missing.out;
}

TEST_F(HarnessModesProcessTest, TheShippedCaseFileRunsFromTheDefaultPath)
{
    const auto shipped = std::filesystem::path(VELN_FIXTURES_DIR).parent_path().parent_path() / "Tests/predtest/cases.json";
    std::filesystem::create_directories(work.path() / "Tests/predtest");
    std::filesystem::copy_file(shipped, work.path() / "Tests/predtest/cases.json");
    auto result = runVeln({{"TARNO_PREDTEST", ""}, {"TARNO_PREDTEST_MODEL", "varo"}});
    ASSERT_TRUE(result.exitCode == 0 || result.exitCode == 1) << result.out << result.err;
    EXPECT_NE(result.out.find("== TARNO PREDTEST \xE2\x80\x94 model varo \xC2\xB7 28 cases ==\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("# Veln PredTest report \xE2\x80\x94 model varo\n"), std::string::npos);
}

TEST_F(HarnessModesProcessTest, TwentyCaseRunStatuses)
{
    auto unknown = runVeln({{"TARNO_PASS20", ""}});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_EQ(unknown.out, "PASS20: unknown model 'qwen3bBase'\n");

    auto notLoaded = runVeln({{"TARNO_PASS20", ""}, {"TARNO_PASS20_MODEL", "drume"}, {"TARNO_GGUF", "/nonexistent.gguf"}});
    EXPECT_EQ(notLoaded.exitCode, 2);
    EXPECT_TRUE(notLoaded.out.starts_with("PASS20: model load failed \xE2\x80\x94 GGUF model '")) << notLoaded.out;

    // The deterministic model never says "possible": at least one case fails.
    auto ran = runVeln({{"TARNO_PASS20", ""}, {"TARNO_PASS20_MODEL", "zuvo"}});
    EXPECT_EQ(ran.exitCode, 1) << ran.out << ran.err;
    EXPECT_TRUE(ran.out.starts_with("\n== TARNO PASS20 \xE2\x80\x94 model zuvo \xC2\xB7 20 cases ==\n\n")) << ran.out;
    EXPECT_NE(ran.out.find("FAIL \xC2\xB7 collocation-possible\n"), std::string::npos);
    EXPECT_NE(ran.out.find("PASS \xC2\xB7 habit-moment\n"), std::string::npos) << "the taught phrase ending is shown";
    EXPECT_NE(ran.out.find("/20 ==\n"), std::string::npos);
    EXPECT_TRUE(tempIsEmpty());
}

TEST_F(HarnessModesProcessTest, EvaluationWritesItsReportsUnderTheWorkingDirectory)
{
    auto ran = runVeln({{"TARNO_EVAL", ""}, {"TARNO_EVAL_MODELS", "zuvo"}, {"TARNO_EVAL_LIMIT", "2"},
                        {"TARNO_EVAL_REPEATS", "1"}, {"TARNO_EVAL_SHORTCAPS", "3"}});
    EXPECT_EQ(ran.exitCode, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("EVAL DONE: best zuvo/shortCap=3 quality="), std::string::npos) << ran.out;
    std::ifstream csv(work.path() / "docs/eval/eval-raw.csv");
    std::string line;
    int lines = 0;
    while (std::getline(csv, line))
        ++lines;
    EXPECT_EQ(lines, 3);
    EXPECT_NE(ran.err.find("Wrote " + (work.path() / "docs/eval/eval-report.md").string()), std::string::npos);
}

} // namespace
} // namespace veln
