#include "eval/PredTest.h"

#include "base/Text.h"
#include "context/BehaviorEvent.h"
#include "eval/HarnessFixture.h"
#include "platform/sim/WordListSpellChecker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace veln {
namespace {

using test::HarnessFixture;
using Answer = test::ScriptedHarnessState::Answer;

PredTest::Case caseOf(std::string typed, std::vector<std::string> expectAny, std::vector<std::string> expectAbsent,
                      std::string modality = "none")
{
    PredTest::Case c;
    c.id = "c";
    c.typed = std::move(typed);
    c.expectAny = std::move(expectAny);
    c.expectAbsent = std::move(expectAbsent);
    c.modality = std::move(modality);
    return c;
}

TEST(PredTestSuiteTest, ReadingTheCaseFile)
{
    PredTest::Case minimal;
    minimal.id = "a";
    minimal.typed = "Hi ";
    PredTest::Case full;
    full.id = "b";
    full.category = "grounding";
    full.modality = "webpage";
    full.profile = "Me";
    full.teach = {{"Maren", "Kind regards,"}};
    full.events = {{"browserView", "Looking at X", 20.5}, {"email", "kept as read", std::nullopt}};
    full.typed = "I want the ";
    full.expectAny = {"x"};
    full.expectAbsent = {"y", ""};
    full.reps = 0;
    PredTest::Case atBound = minimal;
    atBound.events = {{"clipboard", "t", -1e9}};

    struct Case {
        const char* name;
        std::string json;
        std::optional<std::vector<PredTest::Case>> expected;
    };
    const Case cases[] = {
        {"only id and typed: the defaults", R"({"cases":[{"id":"a","typed":"Hi "}]})",
         std::vector<PredTest::Case>{minimal}},
        {"every key",
         R"({"cases":[{"id":"b","category":"grounding","modality":"webpage","profile":"Me",
             "teach":[{"word":"Maren","ctx":"Kind regards,"}],
             "events":[{"kind":"browserView","text":"Looking at X","age":20.5},{"kind":"email","text":"kept as read"}],
             "typed":"I want the ","expectAny":["x"],"expectAbsent":["y",""],"reps":0,"extra":true}]})",
         std::vector<PredTest::Case>{full}},
        {"nulls count as missing optional keys", R"({"cases":[{"id":"a","typed":"Hi ","category":null,"reps":null}]})",
         std::vector<PredTest::Case>{minimal}},
        {"a whole number written with a fraction", R"({"cases":[{"id":"a","typed":"Hi ","reps":5.0}]})",
         std::vector<PredTest::Case>{minimal}},
        {"an empty list", R"({"cases":[]})", std::vector<PredTest::Case>{}},
        {"typed missing", R"({"cases":[{"id":"a","typed":"Hi "},{"id":"b"}]})", std::nullopt},
        {"id missing", R"({"cases":[{"typed":"Hi "}]})", std::nullopt},
        {"reps as a string", R"({"cases":[{"id":"a","typed":"Hi ","reps":"5"}]})", std::nullopt},
        {"reps with a fraction", R"({"cases":[{"id":"a","typed":"Hi ","reps":2.5}]})", std::nullopt},
        {"negative reps", R"({"cases":[{"id":"a","typed":"Hi ","reps":-1}]})", std::nullopt},
        {"a teach pair without ctx", R"({"cases":[{"id":"a","typed":"Hi ","teach":[{"word":"x"}]}]})", std::nullopt},
        {"an event age as text", R"({"cases":[{"id":"a","typed":"Hi ","events":[{"kind":"clipboard","text":"t","age":"3"}]}]})",
         std::nullopt},
        {"an event age beyond the clock's range", R"({"cases":[{"id":"a","typed":"Hi ","events":[{"kind":"clipboard","text":"t","age":1e10}]}]})",
         std::nullopt},
        {"an event dated far in the future", R"({"cases":[{"id":"a","typed":"Hi ","events":[{"kind":"clipboard","text":"t","age":-9.3e9}]}]})",
         std::nullopt},
        {"an event age at the bound", R"({"cases":[{"id":"a","typed":"Hi ","events":[{"kind":"clipboard","text":"t","age":-1e9}]}]})",
         std::vector<PredTest::Case>{atBound}},
        {"expectAny with a number", R"({"cases":[{"id":"a","typed":"Hi ","expectAny":["x",1]}]})", std::nullopt},
        {"a case that is not an object", R"({"cases":["a"]})", std::nullopt},
        {"cases missing", R"({"suite":[]})", std::nullopt},
        {"cases not a list", R"({"cases":{}})", std::nullopt},
        {"a top-level list", R"([])", std::nullopt},
        {"not JSON", "cases:", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const auto suite = PredTest::decodeSuite(c.json, &error);
        ASSERT_EQ(suite.has_value(), c.expected.has_value()) << error;
        if (suite) {
            EXPECT_EQ(suite->cases, *c.expected);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(PredTestJudgeTest, PassLeakAndCompletionRules)
{
    test::HarnessFixture h;  // the simulated platform and its word-list spell checker
    struct Case {
        const char* name;
        PredTest::Case c;
        std::string shown;
        bool ok;
        bool leaked;
    };
    const Case cases[] = {
        {"no expectations pass even with nothing shown", caseOf("Hi ", {}, {}), "", true, false},
        {"a hit, ignoring case", caseOf("Hi ", {"aurel"}, {}), "the AUREL Pro", true, false},
        {"a miss", caseOf("Hi ", {"aurel"}, {}), "the laptop", false, false},
        {"an empty expectation never matches", caseOf("Hi ", {""}, {}), "anything", false, false},
        {"an absent word inside a longer word leaks", caseOf("Hi ", {}, {"bank"}), "Northbanks", false, true},
        {"a leak fails even with a hit", caseOf("Hi ", {"aurel"}, {"Pro"}), "aurel pro", false, true},
        {"empty absent words are skipped", caseOf("Hi ", {}, {""}), "fine", true, false},
        {"completion: the first word completes a real word", caseOf("I will send it tomor", {"zzz"}, {}, "completion"),
         "row, thanks", true, false},
        {"completion: punctuation around the piece is trimmed", caseOf("send it tomor", {}, {}, "completion"),
         "\"row\"", true, false},
        {"completion: a misspelt result", caseOf("I will send it tomor", {"zzz"}, {}, "completion"), "rrow", false,
         false},
        {"completion: nothing added", caseOf("send it tomor", {"zzz"}, {}, "completion"), "...", false, false},
        {"completion: the typed text ends in a space", caseOf("send it tomorrow ", {"zzz"}, {}, "completion"), "row",
         false, false},
        {"completion: needs the completion modality", caseOf("I will send it tomor", {"zzz"}, {}, "none"), "row",
         false, false},
        {"completion: nothing shown", caseOf("I will send it tomor", {"zzz"}, {}, "completion"), "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto verdict = PredTest::judge(c.c, c.shown);
        EXPECT_EQ(verdict.ok, c.ok);
        EXPECT_EQ(verdict.leaked, c.leaked);
    }

    Platform::current().spellChecker.reset();
    EXPECT_FALSE(PredTest::judge(caseOf("send it tomor", {"zzz"}, {}, "completion"), "row").ok)
        << "without a dictionary the completion cannot be confirmed";
}

TEST(PredTestReportTest, PercentagesRoundHalvesAwayFromZero)
{
    EXPECT_EQ(PredTest::percentage(1, 8), "13%");
    EXPECT_EQ(PredTest::percentage(2, 3), "67%");
    EXPECT_EQ(PredTest::percentage(1, 200), "1%");
    EXPECT_EQ(PredTest::percentage(0, 0), "\xE2\x80\x94");
}

class PredTestRunTest : public ::testing::Test {
protected:
    std::optional<std::int32_t> run(std::map<std::string, std::string> variables)
    {
        variables["TARNO_PREDTEST"] = "";
        h.out.str("");
        h.err.str("");
        h.engine->calls.clear();
        return h.run(&PredTest::run, std::move(variables));
    }

    // The briefs the engine was given, in order.
    std::vector<std::string> briefs() const
    {
        std::vector<std::string> out;
        for (const auto& call : h.engine->calls) {
            if (call.starts_with("context "))
                out.push_back(call.substr(8));
        }
        return out;
    }

    HarnessFixture h;
};

TEST_F(PredTestRunTest, LinesReportAndStatusOfARun)
{
    h.write("Tests/predtest/cases.json", R"({"cases":[
      {"id":"grounded","category":"grounding","modality":"webpage","typed":"I'm going to order the ",
       "events":[{"kind":"browserView","text":"Looking at Aurel Pro 14 laptop","age":20},
                 {"kind":"email","text":"an email that is no event kind"}],
       "expectAny":["Aurel"]},
      {"id":"leaky","category":"leak","modality":"clipboard","typed":"The weather is ",
       "events":[{"kind":"clipboard","text":"Northgate Bank"}],"expectAbsent":["northgate"]},
      {"id":"quiet","typed":"Nothing to see "}
    ]})");
    h.engine->answers["I'm going to order the "] = Answer{"Aurel Pro 14 laptop"};
    h.engine->answers["The weather is "] = Answer{"lovely, like NorthGate"};
    EXPECT_EQ(run({{"TARNO_PREDTEST_MODEL", "zuvo"}}), PredTest::kStatusFailed);

    const auto given = briefs();
    ASSERT_EQ(given.size(), 3u);
    EXPECT_NE(given[0].find("Aurel Pro 14"), std::string::npos) << given[0];
    EXPECT_EQ(given[0].find("an email"), std::string::npos) << "an unknown kind is dropped";
    EXPECT_EQ(given[2], "");

    std::string report =
        "# Veln PredTest report \xE2\x80\x94 model zuvo\n"
        "\n"
        "**Overall: 2/3 (67%)**\n"
        "\n"
        "## By category\n"
        "\n"
        "| category | pass/total | % |\n"
        "|---|---|---|\n"
        "| grounding | 1/1 | 100% |\n"
        "| leak | 0/1 | 0% |\n"
        "| uncategorized | 1/1 | 100% |\n"
        "\n"
        "## By modality\n"
        "\n"
        "| modality | pass/total | % |\n"
        "|---|---|---|\n"
        "| clipboard | 0/1 | 0% |\n"
        "| none | 1/1 | 100% |\n"
        "| webpage | 1/1 | 100% |\n"
        "\n"
        "## Failures (1)\n"
        "\n"
        "- **[leak/clipboard] leaky** (LEAK)\n"
        "  - typed: `The weather is `\n"
        "  - want ~ NOT:northgate\n"
        "  - got [llm]: `lovely, like NorthGate`\n";
    if (!given[1].empty())
        report += "  - brief: `" + given[1] + "`\n";
    EXPECT_EQ(h.out.str(), "\n== TARNO PREDTEST \xE2\x80\x94 model zuvo \xC2\xB7 3 cases ==\n\n"
                           "PASS \xC2\xB7 [grounding/webpage] grounded  \xE2\x86\x92 [llm] Aurel Pro 14 laptop\n"
                           "FAIL \xC2\xB7 [leak/clipboard] leaky  \xE2\x86\x92 [llm] lovely, like NorthGate\n"
                           "PASS \xC2\xB7 [uncategorized/none] quiet  \xE2\x86\x92 [\xE2\x80\x94] (suppressed)\n"
                           "\n"
                               + report);
    EXPECT_EQ(h.read("docs/predtest/report.md"), report);
    EXPECT_NE(h.err.str().find("PREDTEST 3/3 \xC2\xB7 0:00 elapsed\n"), std::string::npos) << h.err.str();
    EXPECT_TRUE(h.tempIsEmpty()) << "the per-case model files go with their private folder";

    // Each case starts from an empty cache with only its own texts, caret in UTF-16 units.
    const std::vector<std::string> firstCase(h.engine->calls.begin() + 1, h.engine->calls.begin() + 7);
    EXPECT_EQ(firstCase, (std::vector<std::string>{"clearCachedTokens", "resetContextMemory", "activity ", "profile ",
                                                   "context " + given[0],
                                                   "predict I'm going to order the  @23 test"}));
}

TEST_F(PredTestRunTest, AllPassedIsStatus0AndTheTaughtWordCanWin)
{
    h.write("cases.json", R"({"cases":[
      {"id":"signoff","category":"personal","teach":[{"word":"Maren","ctx":"Kind regards,"}],
       "typed":"Kind regards, ","expectAny":["maren"]}]})");
    EXPECT_EQ(run({{"TARNO_PREDTEST_CASES", "cases.json"}, {"TARNO_PREDTEST_MODEL", "varo"}}), PredTest::kStatusPassed);
    EXPECT_NE(h.out.str().find("PASS \xC2\xB7 [personal/none] signoff  \xE2\x86\x92 [foundation] Maren\n"),
              std::string::npos)
        << h.out.str();
    EXPECT_NE(h.out.str().find("## Failures (0)\n\n_none_\n"), std::string::npos);
}

TEST_F(PredTestRunTest, RunsThatCannotStart)
{
    h.write("good.json", R"({"cases":[{"id":"a","typed":"Hi "}]})");
    h.write("empty.json", R"({"cases":[]})");
    h.write("no-typed.json", R"({"cases":[{"id":"a"}]})");
    h.write("reps-text.json", R"({"cases":[{"id":"a","typed":"Hi ","reps":"5"}]})");
    h.write("reps-negative.json", R"({"cases":[{"id":"a","typed":"Hi ","reps":-2}]})");
    h.write("age-far.json", R"({"cases":[{"id":"a","typed":"Hi ","events":[{"kind":"screen","text":"t","age":-1e10}]}]})");
    h.engine->loadErrors["zuvo"] = "GGUF model 'zuvo.gguf' not found";
    h.engine->loadErrors[(h.work.path() / "broken.gguf").string()] = "llama.cpp failed to load GGUF at broken.gguf.";
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string firstLine;
        bool engineMade;
    };
    const Case cases[] = {
        {"the default case file is missing", {}, "PREDTEST: could not load cases from Tests/predtest/cases.json\n", false},
        {"a case without typed, generators or not", {{"TARNO_PREDTEST_CASES", "no-typed.json"}, {"TARNO_PREDTEST_GEN", ""}},
         "PREDTEST: could not load cases from no-typed.json\n", false},
        {"reps as a string", {{"TARNO_PREDTEST_CASES", "reps-text.json"}},
         "PREDTEST: could not load cases from reps-text.json\n", false},
        {"negative reps", {{"TARNO_PREDTEST_CASES", "reps-negative.json"}},
         "PREDTEST: could not load cases from reps-negative.json\n", false},
        {"an event dated beyond the clock's range", {{"TARNO_PREDTEST_CASES", "age-far.json"}},
         "PREDTEST: could not load cases from age-far.json\nPREDTEST: case 1 (\"a\"): an event's \"age\" must be between "
         "-1000000000 and 1000000000 seconds\n",
         false},
        {"no cases at all", {{"TARNO_PREDTEST_CASES", "empty.json"}}, "PREDTEST: no cases\n", false},
        {"no model named", {{"TARNO_PREDTEST_CASES", "good.json"}}, "PREDTEST: unknown model 'qwen3bBase'\n", true},
        {"a tier name in the wrong case", {{"TARNO_PREDTEST_CASES", "good.json"}, {"TARNO_PREDTEST_MODEL", "Zuvo"}},
         "PREDTEST: unknown model 'Zuvo'\n", true},
        {"the tier does not load", {{"TARNO_PREDTEST_CASES", "good.json"}, {"TARNO_PREDTEST_MODEL", "zuvo"}},
         "PREDTEST: model load failed \xE2\x80\x94 GGUF model 'zuvo.gguf' not found\n", true},
        {"the GGUF file does not load", {{"TARNO_PREDTEST_CASES", "good.json"}, {"TARNO_PREDTEST_GGUF", "broken.gguf"}},
         "PREDTEST: GGUF load failed \xE2\x80\x94 llama.cpp failed to load GGUF at broken.gguf.\n", true},
        {"a negative budget", {{"TARNO_PREDTEST_CASES", "good.json"}, {"TARNO_PREDTEST_GGUF", "m.gguf"},
                               {"TARNO_PREDTEST_BUDGET", "-5"}},
         "PREDTEST: TARNO_PREDTEST_BUDGET must be a character count of 0 or more (got -5)\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int enginesBefore = h.engine->enginesMade;
        EXPECT_EQ(run(c.env), PredTest::kStatusCannotStart);
        EXPECT_TRUE(h.out.str().starts_with(c.firstLine)) << h.out.str();
        EXPECT_EQ(h.out.str().find("== TARNO PREDTEST"), std::string::npos);
        EXPECT_EQ(h.engine->enginesMade > enginesBefore, c.engineMade);
        EXPECT_EQ(std::count_if(h.engine->calls.begin(), h.engine->calls.end(),
                                [](const std::string& s) { return s.starts_with("predict"); }),
                  0);
    }
    EXPECT_FALSE(h.exists("docs"));
    EXPECT_TRUE(h.tempIsEmpty());
}

TEST_F(PredTestRunTest, ModelLabelAndBudget)
{
    // An event of about 140 characters: it fits the tiers' budgets, never one of 40.
    h.write("cases.json", R"({"cases":[{"id":"a","typed":"I like the ","events":[{"kind":"browserView",
        "text":"Looking at Aurel Pro 14 laptop, 16GB RAM, 1TB SSD, OLED display, 18-hour battery, aluminium body, price 1249 pounds at aurel.com/pro-14"}]}]})");
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::string header;
        std::size_t maxBrief;
        bool eventFits;
    };
    const Case cases[] = {
        {"a GGUF file: its file name and 360", {{"TARNO_PREDTEST_GGUF", "models/tiny.gguf"}}, "model tiny.gguf \xC2\xB7",
         360, true},
        {"a GGUF file with a name and a budget",
         {{"TARNO_PREDTEST_GGUF", "tiny.gguf"}, {"TARNO_PREDTEST_NAME", "Tiny"}, {"TARNO_PREDTEST_BUDGET", "+40"}},
         "model Tiny \xC2\xB7", 40, false},
        {"a malformed budget gives 360", {{"TARNO_PREDTEST_GGUF", "tiny.gguf"}, {"TARNO_PREDTEST_BUDGET", "40x"}},
         "model tiny.gguf \xC2\xB7", 360, true},
        {"a tier ignores name and budget",
         {{"TARNO_PREDTEST_MODEL", "zuvo"}, {"TARNO_PREDTEST_NAME", "Tiny"}, {"TARNO_PREDTEST_BUDGET", "40"}},
         "model zuvo \xC2\xB7", 300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto env = c.env;
        env["TARNO_PREDTEST_CASES"] = "cases.json";
        EXPECT_EQ(run(env), PredTest::kStatusPassed);
        EXPECT_NE(h.out.str().find(c.header), std::string::npos) << h.out.str();
        const auto given = briefs();
        ASSERT_EQ(given.size(), 1u);
        EXPECT_LE(given[0].size(), c.maxBrief) << given[0];
        EXPECT_EQ(given[0].find("Aurel Pro 14") != std::string::npos, c.eventFits) << given[0];
        if (env.contains("TARNO_PREDTEST_GGUF")) {
            const auto loaded = std::find_if(h.engine->calls.begin(), h.engine->calls.end(),
                                             [](const std::string& s) { return s.starts_with("load "); });
            ASSERT_NE(loaded, h.engine->calls.end());
            EXPECT_EQ(*loaded, "load " + (h.work.path() / env["TARNO_PREDTEST_GGUF"]).string());
        }
    }
}

TEST_F(PredTestRunTest, GeneratedAndDocumentCasesFollowTheFileCases)
{
    h.write("empty.json", R"({"cases":[]})");
    h.write("one.json", R"({"cases":[{"id":"file-case","typed":"Hi "}]})");
    EXPECT_EQ(run({{"TARNO_PREDTEST_CASES", "empty.json"}, {"TARNO_PREDTEST_GEN", ""}, {"TARNO_PREDTEST_MODEL", "zuvo"}}),
              PredTest::kStatusFailed);
    EXPECT_TRUE(h.out.str().starts_with("PREDTEST: +147 generated cases\n\n== TARNO PREDTEST \xE2\x80\x94 model zuvo "
                                        "\xC2\xB7 147 cases ==\n"))
        << h.out.str().substr(0, 200);

    EXPECT_EQ(run({{"TARNO_PREDTEST_CASES", "one.json"}, {"TARNO_PREDTEST_GEN", ""}, {"TARNO_PREDTEST_GEN2", "1"},
                   {"TARNO_PREDTEST_DOCS", ""}, {"TARNO_PREDTEST_MODEL", "zuvo"}}),
              PredTest::kStatusFailed);
    const std::string out = h.out.str();
    EXPECT_TRUE(out.starts_with("PREDTEST: +147 generated cases\nPREDTEST: +101 wave-2 cases\n"
                                "PREDTEST: +0 cases from real documents\n\n== TARNO PREDTEST \xE2\x80\x94 model zuvo "
                                "\xC2\xB7 249 cases ==\n\nPASS \xC2\xB7 [uncategorized/none] file-case"))
        << out.substr(0, 300);
    EXPECT_NE(h.err.str().find("TARNO_PREDTEST_DOCS_DIR names no folder"), std::string::npos);

    // Twenty-one suitable documents; a limit that does not parse means 20.
    const std::string body = "Gardening notes. " + std::string(220, 'g') + " compost compost compost.";
    for (int i = 0; i < 21; ++i)
        h.write("docs/doc" + std::to_string(100 + i) + ".md", body);
    for (const char* limit : {"abc", ""}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(run({{"TARNO_PREDTEST_CASES", "one.json"}, {"TARNO_PREDTEST_DOCS", ""}, {"TARNO_PREDTEST_DOCS_DIR", "docs"},
                       {"TARNO_PREDTEST_DOCS_LIMIT", limit}, {"TARNO_PREDTEST_MODEL", "zuvo"}}),
                  PredTest::kStatusFailed);
        EXPECT_TRUE(h.out.str().starts_with("PREDTEST: +20 cases from real documents\n")) << h.out.str().substr(0, 200);
    }
}

TEST_F(PredTestRunTest, AReportThatCannotBeWrittenEndsWithStatus3)
{
    h.write("cases.json", R"({"cases":[{"id":"a","typed":"Hi "}]})");
    h.write("docs/predtest", "a file, not a folder");
    EXPECT_EQ(run({{"TARNO_PREDTEST_CASES", "cases.json"}, {"TARNO_PREDTEST_MODEL", "zuvo"}}),
              PredTest::kStatusReportNotWritten);
    EXPECT_NE(h.out.str().find("PREDTEST: could not write " + (h.work.path() / "docs/predtest/report.md").string()
                               + " \xE2\x80\x94 "),
              std::string::npos)
        << h.out.str();
}

} // namespace
} // namespace veln

namespace veln {
namespace {

TEST(PredTestSuiteTest, TheShippedCaseFileReads)
{
    const auto path = std::filesystem::path(VELN_FIXTURES_DIR).parent_path().parent_path() / "Tests/predtest/cases.json";
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string error;
    const auto suite = PredTest::decodeSuite(bytes.str(), &error);
    ASSERT_TRUE(suite) << error;
    std::set<std::string> ids;
    std::set<std::string> categories;
    std::set<std::string> modalities;
    for (const auto& c : suite->cases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(ids.insert(c.id).second);
        categories.insert(c.category);
        modalities.insert(c.modality);
        EXPECT_FALSE(c.expectAny.empty() && c.expectAbsent.empty()) << "every case expects something";
        for (const auto& absent : c.expectAbsent) {
            EXPECT_TRUE(std::any_of(c.events.begin(), c.events.end(),
                                    [&](const PredTest::Ev& e) { return text::containsIgnoringCase(e.text, absent); }))
                << "an absent word comes from the case's own context: " << absent;
        }
        for (const auto& e : c.events)
            EXPECT_TRUE(BehaviorEvent::kindFromString(e.kind)) << e.kind;
    }
    EXPECT_EQ(categories, (std::set<std::string>{"collocation", "completion", "grounding", "leak", "personal"}));
    EXPECT_EQ(modalities, (std::set<std::string>{"clipboard", "completion", "document", "none", "screen", "webpage"}));
}

} // namespace
} // namespace veln
