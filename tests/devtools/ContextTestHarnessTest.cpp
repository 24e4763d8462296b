// The scenario harness on a scripted engine: which scenario files decode, how the two checks judge
// and word their notes, the exact JSON line, and a run whose events are filtered by age and kind
// before the composer sees them.
#include "devtools/ContextTestHarness.h"

#include "base/Environment.h"
#include "base/Json.h"
#include "eval/ScriptedHarnessEngine.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace veln {
namespace {

using ContextTestHarness::Scenario;

TEST(ContextTestHarnessTest, AFileDecodesOnlyWhenEveryMemberIsAListOfScenarios)
{
    const std::string one = R"({"name":"a","events":[{"kind":"clipboard","text":"x","age":null}],"typed":"t ",
                               "profile":null,"expect":"x","goal":"g"})";
    struct Case {
        const char* name;
        std::string json;
        std::optional<std::size_t> count;
    };
    const Case cases[] = {
        {"one scenario", R"({"scenarios":[)" + one + "]}", 1},
        {"another list member", R"({"scenarios":[)" + one + "," + one + R"(],"spare":[]})", 2},
        {"a number beside the list", R"({"scenarios":[)" + one + R"(],"version":2})", std::nullopt},
        {"a comment string beside the list", R"({"scenarios":[)" + one + R"(],"_":"notes"})", std::nullopt},
        {"empty list", R"({"scenarios":[]})", std::nullopt},
        {"no scenarios member", R"({"cases":[)" + one + "]}", std::nullopt},
        {"events missing", R"({"scenarios":[{"name":"a","typed":"t"}]})", std::nullopt},
        {"age as text", R"({"scenarios":[{"name":"a","typed":"t","events":[{"kind":"screen","text":"x","age":"5"}]}]})",
         std::nullopt},
        {"expect as number", R"({"scenarios":[{"name":"a","typed":"t","events":[],"expect":3}]})", std::nullopt},
        {"not an object", "[]", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scenarios = ContextTestHarness::decodeScenarios(c.json);
        ASSERT_EQ(scenarios.has_value(), c.count.has_value());
        if (scenarios) {
            EXPECT_EQ(scenarios->size(), *c.count);
        }
    }
    const auto decoded = ContextTestHarness::decodeScenarios(R"({"scenarios":[)" + one + "]}");
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->front().profile);
    EXPECT_FALSE(decoded->front().events.front().age);
    EXPECT_EQ(decoded->front().goal, "g");
}

TEST(ContextTestHarnessTest, ChecksAreCaseInsensitiveAndGroundingComesFirst)
{
    struct Case {
        const char* name;
        std::optional<std::string> expect;
        std::optional<std::string> expectAbsent;
        std::string brief;
        std::string prediction;
        std::vector<std::string> notes;
        int passed;
        int total;
    };
    const Case cases[] = {
        {"no checks", std::nullopt, std::nullopt, "b", "p", {}, 0, 0},
        {"grounded in capitals", "Corvane", std::nullopt, "", "the corvane diver", {"grounded\xE2\x9C\x93"}, 1, 1},
        {"brief had it", "Corvane", std::nullopt, "Saw CORVANE", "a watch",
         {"NOT-USED\xE2\x9C\x97(brief had \xE2\x80\x98" "Corvane\xE2\x80\x99)"}, 0, 1},
        {"composer dropped it", "Corvane", std::nullopt, "", "a watch",
         {"MISSING\xE2\x9C\x97(composer dropped \xE2\x80\x98" "Corvane\xE2\x80\x99)"}, 0, 1},
        {"leak in the brief only", std::nullopt, "Developer", "a developer in Leeds", "rainy", {"LEAK\xE2\x9C\x97(Developer)"},
         0, 1},
        {"both, grounding first", "300", "Dustra", "", "the 300 model", {"grounded\xE2\x9C\x93", "noleak\xE2\x9C\x93"}, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scenario scenario{"s", std::nullopt, {}, "t", c.expect, c.expectAbsent, std::nullopt};
        int passed = 0;
        int total = 0;
        EXPECT_EQ(ContextTestHarness::judge(scenario, c.brief, c.prediction, passed, total), c.notes);
        EXPECT_EQ(passed, c.passed);
        EXPECT_EQ(total, c.total);
    }
}

TEST(ContextTestHarnessTest, TheJsonLineIsCompactWithItsKeysInOrder)
{
    EXPECT_EQ(ContextTestHarness::jsonLine("tiny", {}), R"({"model":"tiny","results":[]})");
    EXPECT_EQ(ContextTestHarness::jsonLine("m \"1\"", {{"a", "b ", "", "c/d\n", "\xC3\xA9"}}),
              "{\"model\":\"m \\\"1\\\"\",\"results\":[{\"name\":\"a\",\"typed\":\"b \",\"goal\":\"\",\"brief\":\"c/d\\n\","
              "\"prediction\":\"\xC3\xA9\"}]}");
}

class ContextTestHarnessRunTest : public ::testing::Test {
protected:
    ContextTestHarnessRunTest()
    {
        state->clock = testLoop.clock;
        setup.out = &out;
        setup.err = &err;
        setup.workingDirectory = folder.path();
        setup.makeEngine = test::ScriptedHarnessEngine::factory(state);
    }

    std::optional<int> run(std::map<std::string, std::string> variables)
    {
        Environment::Override env(variables);
        std::optional<int> status;
        ContextTestHarness::run(setup, [&](int s) { status = s; });
        testLoop.loop.runUntil([&] { return status.has_value(); }, Millis(20000));
        return status;
    }

    test::TestLoop testLoop;
    test::TempDir folder;
    std::shared_ptr<test::ScriptedHarnessState> state = std::make_shared<test::ScriptedHarnessState>();
    std::ostringstream out;
    std::ostringstream err;
    HarnessSetup setup;
};

TEST_F(ContextTestHarnessRunTest, EventsPastTheAgeLimitOrOfUnknownKindNeverReachTheComposer)
{
    // Profile events never age out in the composer: what reaches the brief is what the harness kept.
    std::ofstream(folder.path() / "scenarios.json") << R"({"scenarios":[
        {"name":"at-limit","typed":"I write with a ","expect":"Quillon","events":[
            {"kind":"profile","text":"Writes with a Quillon fountain pen","age":900}]},
        {"name":"past-limit","typed":"I read under a ","expectAbsent":"Brindle","events":[
            {"kind":"profile","text":"Reads under a Brindle desk lamp","age":900.5}]},
        {"name":"misspelt-kind","typed":"I keep a ","events":[{"kind":"Profile","text":"Keeps a Marrow notebook"}]},
        {"name":"future","typed":"I collect ","events":[{"kind":"profile","text":"Collects Tessel inks","age":-30}]}]})";
    state->fallback.output = "Quillon pen";
    ASSERT_EQ(run({{"TARNO_CTXTEST_SCENARIOS", "scenarios.json"}, {"TARNO_CTXTEST_GGUF", "/models/tiny.gguf"},
                   {"TARNO_CTXTEST_BUDGET", "+500"}}),
              0);
    EXPECT_EQ(err.str(), "CTXTEST: loaded 4 scenarios from scenarios.json\n");
    EXPECT_EQ(out.str(), "\n== TARNO CONTEXT-ENGINE TEST \xE2\x80\x94 model tiny.gguf \xC2\xB7 4 scenarios ==\n\n"
                         "\xE2\x80\xA2 at-limit  grounded\xE2\x9C\x93\n  typed:   I write with a \n"
                         "  brief:   About the user: Writes with a Quillon fountain pen\n  predict: Quillon pen\n\n"
                         "\xE2\x80\xA2 past-limit  noleak\xE2\x9C\x93\n  typed:   I read under a \n"
                         "  brief:   (empty)\n  predict: Quillon pen\n\n"
                         "\xE2\x80\xA2 misspelt-kind  \n  typed:   I keep a \n  brief:   (empty)\n  predict: Quillon pen\n\n"
                         "\xE2\x80\xA2 future  \n  typed:   I collect \n  brief:   About the user: Collects Tessel inks\n"
                         "  predict: Quillon pen\n\n"
                         "== 2/2 checks passed ==\n\n");
    // Every scenario starts from a clean engine with its own brief.
    EXPECT_EQ(std::count(state->calls.begin(), state->calls.end(), "clearCachedTokens"), 4);
    EXPECT_EQ(std::count(state->calls.begin(), state->calls.end(), "resetContextMemory"), 4);
}

TEST_F(ContextTestHarnessRunTest, AnEventAgeBeyondTheClockRangeRefusesTheFileWith2)
{
    // Ages past about 9.2e9 s once wrapped the nanosecond arithmetic; the bound sits well inside.
    struct Case {
        const char* age;
        int status;
        std::string printed;
    };
    const std::string refused = "CTXTEST: could not use scenarios.json \xE2\x80\x94 scenario \"far\": an event's \"age\" "
                                "must be between -1000000000 and 1000000000 seconds\n";
    const Case cases[] = {
        {"-1e10", 2, refused},
        {"1e10", 2, refused},
        {"-9.3e9", 2, refused},
        {"1000000000.5", 2, refused},
        {"1e9", 0, "  brief:   (empty)\n"},
        {"-1e9", 0, "  brief:   About the user: Collects Tessel inks\n"},
    };
    state->fallback.output = "inks";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        std::ofstream(folder.path() / "scenarios.json")
            << R"({"scenarios":[{"name":"near","typed":"I use ","events":[]},{"name":"far","typed":"I collect ",)"
            << R"("events":[{"kind":"profile","text":"Collects Tessel inks","age":)" << c.age << "}]}]}";
        out.str("");
        EXPECT_EQ(run({{"TARNO_CTXTEST_SCENARIOS", "scenarios.json"}, {"TARNO_CTXTEST_MODEL", "zuvo"}}), c.status);
        if (c.status == 2)
            EXPECT_EQ(out.str(), c.printed);
        else
            EXPECT_NE(out.str().find("\xE2\x80\xA2 far  \n  typed:   I collect \n" + c.printed), std::string::npos)
                << out.str();
    }
    // A refused file loads no model: only the two runs that went ahead did.
    EXPECT_EQ(std::count_if(state->calls.begin(), state->calls.end(), [](const std::string& call) { return call.rfind("load ", 0) == 0; }),
              2);
}

TEST_F(ContextTestHarnessRunTest, JsonModePrintsOneLineAndStartUpFailuresEndWith2)
{
    state->fallback.output = "";
    ASSERT_EQ(run({{"TARNO_CTXTEST_MODEL", "varo"}, {"TARNO_CTXTEST_JSON", ""}, {"TARNO_CTXTEST_SCENARIOS", "none.json"}}),
              0);
    const std::string line = out.str();
    ASSERT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
    const auto parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed["model"], "varo");
    ASSERT_EQ(parsed["results"].size(), ContextTestHarness::builtin().size());
    EXPECT_EQ(parsed["results"][0]["name"], "hero-browser\xE2\x86\x92messages");
    EXPECT_EQ(parsed["results"][0]["prediction"], "");
    EXPECT_TRUE(err.str().empty()) << "a missing file falls back silently";

    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string printed;
    };
    state->loadErrors["/bad.gguf"] = "The model file could not be read.";
    state->loadErrors["drume"] = "No model file.";
    const Case failures[] = {
        {"default tier name", {}, "CTXTEST: unknown model 'granite4_1bBase'\n"},
        {"capitalised tier", {{"TARNO_CTXTEST_MODEL", "Zuvo"}, {"TARNO_CTXTEST_JSON", ""}}, "CTXTEST: unknown model 'Zuvo'\n"},
        {"gguf load", {{"TARNO_CTXTEST_GGUF", "/bad.gguf"}, {"TARNO_CTXTEST_MODEL", "zuvo"}},
         "CTXTEST: GGUF load failed \xE2\x80\x94 The model file could not be read.\n"},
        {"tier load", {{"TARNO_CTXTEST_MODEL", "drume"}}, "CTXTEST: model load failed \xE2\x80\x94 No model file.\n"},
        {"negative budget", {{"TARNO_CTXTEST_GGUF", "/m.gguf"}, {"TARNO_CTXTEST_BUDGET", "-5"}},
         "CTXTEST: the brief budget must not be negative (got -5)\n"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.name);
        out.str("");
        EXPECT_EQ(run(c.env), 2);
        EXPECT_EQ(out.str(), c.printed);
    }
}

} // namespace
} // namespace veln
