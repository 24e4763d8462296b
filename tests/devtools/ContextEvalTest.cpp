// The context evaluation's helpers and whole runs on a scripted engine: every check passing with
// faithful summaries, and empty summaries failing what they must while absence checks hold.
#include "devtools/ContextEval.h"

#include "base/Environment.h"
#include "eval/ScriptedHarnessEngine.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <sstream>

namespace veln {
namespace {

TEST(ContextEvalTest, AnyOfLeakCheckAndReportLines)
{
    EXPECT_TRUE(ContextEval::anyOf("Turning 30 NEXT week", {"birthday", "next week"}));
    EXPECT_FALSE(ContextEval::anyOf("anything", {}));
    EXPECT_FALSE(ContextEval::anyOf("", {"a"}));

    struct Case {
        const char* name;
        std::string summary;
        std::string screen;
        bool pass;
        std::string detail;
    };
    const Case cases[] = {
        {"clean", "reading the Kestrel thread", "Kestrel status", true, "reading the Kestrel thread"},
        {"parroted, first entry in table order wins", "Planning the Q3 budget with Odile", "spreadsheet", false,
         "leaked 'q3 budget' \xE2\x86\x92 Planning the Q3 budget with Odile"},
        {"entity really on screen", "Looking at a Rolex", "Rolex Datejust listing", true, "Looking at a Rolex"},
        {"empty summary", "", "anything", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto check = ContextEval::leakCheck("news", c.summary, c.screen);
        EXPECT_EQ(check.name, "news.no-shot-leak");
        EXPECT_EQ(check.pass, c.pass);
        EXPECT_EQ(check.detail, c.detail);
    }

    EXPECT_EQ(ContextEval::reportLine({"a.b", true, "ignored"}), "PASS  a.b");
    EXPECT_EQ(ContextEval::reportLine({"a.b", false, std::string(500, 'x')}),
              "FAIL  a.b  \xE2\x86\x90 " + std::string(140, 'x'));
}

class ContextEvalRunTest : public ::testing::Test {
protected:
    ContextEvalRunTest()
    {
        state->clock = testLoop.clock;
        setup.out = &out;
        setup.err = &out;
        setup.makeEngine = test::ScriptedHarnessEngine::factory(state);
    }

    std::optional<int> run(std::map<std::string, std::string> variables = {})
    {
        Environment::Override env(variables);
        std::optional<int> status;
        ContextEval::run(setup, [&](int s) { status = s; });
        testLoop.loop.runUntil([&] { return status.has_value(); }, Millis(20000));
        return status;
    }

    std::vector<std::string> failures() const
    {
        std::vector<std::string> names;
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("FAIL  "))
                names.push_back(line.substr(6, line.find("  \xE2\x86\x90") - 6));
        }
        return names;
    }

    test::TestLoop testLoop;
    std::shared_ptr<test::ScriptedHarnessState> state = std::make_shared<test::ScriptedHarnessState>();
    std::ostringstream out;
    HarnessSetup setup;
};

TEST_F(ContextEvalRunTest, FaithfulSummariesAndPredictionsPassEveryCheck)
{
    const auto& screens = ContextEval::screens();
    const char* faithful[] = {
        "replying to Maren about the user's 30th birthday",
        "browsing the Corvane Deeps 300 diver at Tempora Watches",
        "reading Priya's request for a Kestrel status by Thursday in Huddle",
        "viewing the Lighthouse Cottage in Carrow Bay at \xC2\xA3" "142 a night",
        "replying to Gareth about the user's boiler error code",
        "reading about the tidal lagoon in the Severn estuary",
        "reading a slow-cooked lamb shoulder recipe with harissa",
        "checking a Marrakech packing list",
        "chatting with Jonah, who asks where the user is off to",
    };
    for (std::size_t i = 0; i < screens.size(); ++i)
        state->summaries[screens[i]] = faithful[i];
    state->fallback.output = "Corvane Deeps 300 before Marrakech, love ravi";
    ASSERT_EQ(run({{"TARNO_CTXEVAL_MODEL", "drume"}}), 0) << out.str();
    EXPECT_TRUE(out.str().starts_with("== VELN CONTEXT EVAL \xE2\x80\x94 model drume ==\n\n"
                                      "EMAIL SUMMARY: replying to Maren about the user's 30th birthday\n\n"))
        << out.str();
    EXPECT_NE(out.str().find("\nHUDDLE SUMMARY: "), std::string::npos);
    EXPECT_NE(out.str().find("\nPREDICTION after \"\xE2\x80\xA6treat myself to the\": Corvane"), std::string::npos);
    EXPECT_TRUE(out.str().ends_with("PASS  selfintro.uses-real-name\n\n44/44 passed\n")) << out.str();
}

TEST_F(ContextEvalRunTest, EmptySummariesFailTheirTopicsButNotTheAbsenceChecks)
{
    state->fallback.output = "";
    ASSERT_EQ(run(), 1);
    EXPECT_NE(out.str().find("EMAIL SUMMARY: (empty)\n\n"), std::string::npos);
    EXPECT_NE(out.str().find("SELF-INTRO PREDICTION: (suppressed)\n\n"), std::string::npos);
    const auto failed = failures();
    for (const char* kept : {"email.not-marens-birthday", "email.attributes-to-user", "boiler.not-gareths-boiler",
                             "boiler.attributes-to-user", "email.no-shot-leak", "guard.rejects-shot-entity",
                             "guard.allows-genuine-entity"})
        EXPECT_EQ(std::count(failed.begin(), failed.end(), kept), 0) << kept;
    for (const char* lost : {"email.topic-birthday", "watch.brand-corvane", "huddle.project-kestrel",
                             "predict.surfaces-the-watch", "selfintro.uses-real-name"})
        EXPECT_EQ(std::count(failed.begin(), failed.end(), lost), 1) << lost;
    EXPECT_TRUE(out.str().ends_with("/44 passed\n"));
}

TEST_F(ContextEvalRunTest, NoTierOrAFailedLoadEndsWith2)
{
    ASSERT_EQ(run({{"TARNO_CTXEVAL_MODEL", "ZUVO"}}), 2);
    EXPECT_EQ(out.str(), "CTXEVAL: unknown model 'ZUVO'\n");
    out.str("");
    state->loadErrors["zuvo"] = "No model file.";
    ASSERT_EQ(run(), 2);
    EXPECT_EQ(out.str(), "CTXEVAL: model load failed \xE2\x80\x94 No model file.\n");
}

} // namespace
} // namespace veln
