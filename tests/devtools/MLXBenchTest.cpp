// The MLX benchmark's strict case file, the context it builds from a case, and a run on the
// scripted runtime where every printed line is known.
#include "devtools/MLXBench.h"

#include "base/Environment.h"
#include "eval/PredTestCase.h"
#include "platform/sim/ScriptedVisionLanguageRuntime.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace veln {
namespace {

TEST(MLXBenchTest, OnlyFilesWhereEveryCaseCarriesEveryKeyDecode)
{
    const std::string full = R"("id":"a","modality":"email","typed":"Hi ","profile":"")";
    struct Case {
        const char* name;
        std::string json;
        std::optional<std::size_t> cases;
    };
    const Case cases[] = {
        {"complete, unknown keys ignored",
         R"({"cases":[{)" + full + R"(,"events":[{"kind":"screen","text":"x","age":3}],"reps":2,"expectAny":["y"]}]})", 1},
        {"no cases", R"({"cases":[]})", 0},
        {"missing modality", R"({"cases":[{"id":"a","typed":"Hi ","profile":"","events":[]}]})", std::nullopt},
        {"missing profile", R"({"cases":[{"id":"a","modality":"m","typed":"Hi ","events":[]}]})", std::nullopt},
        {"missing events", R"({"cases":[{)" + full + R"(}]})", std::nullopt},
        {"event without kind", R"({"cases":[{)" + full + R"(,"events":[{"text":"x"}]}]})", std::nullopt},
        {"number as id", R"({"cases":[{"id":1,"modality":"m","typed":"Hi ","profile":"","events":[]}]})", std::nullopt},
        {"one bad case spoils the file",
         R"({"cases":[{)" + full + R"(,"events":[]},{"id":"b"}]})", std::nullopt},
        {"no cases key", R"({"tests":[]})", std::nullopt},
        {"not JSON", "cases:", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto suite = MLXBench::decode(c.json);
        ASSERT_EQ(suite.has_value(), c.cases.has_value());
        if (suite) {
            EXPECT_EQ(suite->cases.size(), *c.cases);
        }
    }
}

TEST(MLXBenchTest, TheContextIsTheProfileSentenceThenTheEventTexts)
{
    struct Case {
        std::string profile;
        std::vector<MLXBench::Ev> events;
        std::string context;
    };
    const Case cases[] = {
        {"", {}, ""},
        {"a nurse", {}, "About the user: a nurse. "},
        {"", {{"screen", "Ward rota"}, {"clipboard", "Bed 4"}}, "Ward rota Bed 4"},
        {"a nurse", {{"screen", "Ward rota"}}, "About the user: a nurse. Ward rota"},
    };
    for (const auto& c : cases) {
        MLXBench::Case benchCase{"id", "m", "typed", c.profile, c.events};
        EXPECT_EQ(MLXBench::contextOf(benchCase), c.context);
    }
}

TEST(MLXBenchTest, EveryCaseGetsOneNeutralLineWithItsOutputOnOneLine)
{
    test::TestLoop testLoop;
    test::TempDir folder;
    std::ofstream(folder.path() / "cases.json") << R"({"cases":[
        {"id":"two-lines","modality":"email","typed":"Dear Ann, ","profile":"a nurse","events":[]},
        {"id":"fails","modality":"chat","typed":"ok ","profile":"","events":[{"kind":"screen","text":"Rota"}]}]})";
    auto runtime = std::make_shared<sim::ScriptedVisionLanguageRuntime>();
    runtime->setResponder([](const sim::ScriptedVisionLanguageRuntime::Turn& turn) {
        if (turn.prompt.text.find("Rota") != std::string::npos)
            return VisionReply{"", VisionRuntimeError{VisionRuntimeError::Kind::generationFailed, "decode"}};
        return VisionReply{"thank you\nfor the rota", std::nullopt};
    });
    std::ostringstream out;
    ModeSetup setup;
    setup.out = &out;
    setup.err = &out;
    setup.workingDirectory = folder.path();
    setup.makeVisionRuntime = [runtime] { return runtime; };
    Environment::Override env(std::map<std::string, std::string>{{"TARNO_MLXBENCH_CASES", "cases.json"},
                                                                  {"TARNO_MLXBENCH_MODEL", "vision/any"}});
    std::optional<int> status;
    MLXBench::run(setup, [&](int s) { status = s; });
    ASSERT_TRUE(testLoop.loop.runUntil([&] { return status.has_value(); }, Millis(20000)));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.str(), "== MLXBENCH vision/any \xC2\xB7 2 cases ==\n"
                         "RAN \xC2\xB7 [bench/email] two-lines  \xE2\x86\x92 [mlx] thank you for the rota\n"
                         "RAN \xC2\xB7 [bench/chat] fails  \xE2\x86\x92 [mlx] \n");
    EXPECT_EQ(runtime->loadsStarted(), std::vector<std::string>{"vision/any"});
}

TEST(MLXBenchTest, TheShippedCaseFileRunsByDefaultAndBothReadersAgreeOnIt)
{
    const auto sourceRoot = std::filesystem::path(VELN_FIXTURES_DIR).parent_path().parent_path();
    std::ifstream in(sourceRoot / MLXBench::defaultCasesPath, std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string problem;
    const auto suite = PredTest::decodeSuite(bytes.str(), &problem);
    ASSERT_TRUE(suite) << problem;
    const auto bench = MLXBench::decode(bytes.str());
    ASSERT_TRUE(bench) << "every case carries id, modality, typed, profile and events";
    ASSERT_EQ(bench->cases.size(), suite->cases.size());
    for (std::size_t i = 0; i < suite->cases.size(); ++i) {
        const auto& wide = suite->cases[i];
        const auto& strict = bench->cases[i];
        SCOPED_TRACE(wide.id);
        EXPECT_EQ(strict.id, wide.id);
        EXPECT_EQ(strict.modality, wide.modality);
        EXPECT_EQ(strict.typed, wide.typed);
        EXPECT_EQ(strict.profile, wide.profile);
        ASSERT_EQ(strict.events.size(), wide.events.size());
        for (std::size_t e = 0; e < wide.events.size(); ++e)
            EXPECT_EQ(strict.events[e].text, wide.events[e].text);
    }

    // The mode's own default, from the source root, with no case file named.
    test::TestLoop testLoop;
    auto runtime = std::make_shared<sim::ScriptedVisionLanguageRuntime>();
    runtime->setResponder([](const sim::ScriptedVisionLanguageRuntime::Turn&) { return VisionReply{"ok", std::nullopt}; });
    std::ostringstream out;
    ModeSetup setup;
    setup.out = &out;
    setup.err = &out;
    setup.workingDirectory = sourceRoot;
    setup.makeVisionRuntime = [runtime] { return runtime; };
    Environment::Override env(std::map<std::string, std::string>{});
    std::optional<int> status;
    MLXBench::run(setup, [&](int s) { status = s; });
    ASSERT_TRUE(testLoop.loop.runUntil([&] { return status.has_value(); }, Millis(20000)));
    EXPECT_EQ(status, 0) << out.str();
    EXPECT_TRUE(out.str().starts_with("== MLXBENCH " + std::string(MLXBench::defaultModelID) + " \xC2\xB7 "
                                      + std::to_string(suite->cases.size()) + " cases ==\n"))
        << out.str();
    EXPECT_NE(out.str().find("[bench/webpage] ground-web-laptop  \xE2\x86\x92 [mlx] ok\n"), std::string::npos);
}

} // namespace
} // namespace veln
