// The MLX benchmark's strict case file, the context it builds from a case, and a run on the
// scripted runtime where every printed line is known.
#include "devtools/MLXBench.h"

#include "base/Environment.h"
#include "platform/sim/ScriptedVisionLanguageRuntime.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace veln
