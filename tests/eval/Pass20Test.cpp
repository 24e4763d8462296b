#include "eval/Pass20.h"

#include "base/Text.h"
#include "eval/HarnessFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace veln {
namespace {

using test::HarnessFixture;
using Answer = test::ScriptedHarnessState::Answer;

const Pass20::Case& caseNamed(const std::string& name)
{
    const auto& cases = Pass20::cases();
    const auto it = std::find_if(cases.begin(), cases.end(), [&](const Pass20::Case& c) { return c.name == name; });
    EXPECT_NE(it, cases.end()) << name;
    return it == cases.end() ? cases.front() : *it;
}

TEST(Pass20CasesTest, TwentyCasesInTheirGroups)
{
    const auto& cases = Pass20::cases();
    ASSERT_EQ(cases.size(), 20u);
    const std::vector<std::string> fixedNames = {
        "signoff-kind-regards", "signoff-many-thanks", "signoff-all-the-best", "habit-questions", "habit-moment",
        "habit-company",        "habit-colleague",     "habit-place",          "identity-name",   "complete-document",
        "complete-tomorrow"};
    for (std::size_t i = 0; i < fixedNames.size(); ++i)
        EXPECT_EQ(cases[i].name, fixedNames[i]);
    const std::vector<std::string> tail = {"ground-putter", "", "", "collocation-back", "collocation-touch",
                                           "collocation-from", "collocation-attached", "collocation-possible"};
    for (std::size_t i = 0; i < tail.size(); ++i) {
        if (!tail[i].empty()) {
            EXPECT_EQ(cases[12 + i].name, tail[i]);
        }
    }
    std::set<std::string> names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(names.insert(c.name).second);
        EXPECT_EQ(c.reps, 5);
        EXPECT_FALSE(c.expect.empty());
        const bool taught = c.name.starts_with("signoff-") || c.name.starts_with("habit-");
        EXPECT_EQ(c.teach.size(), taught ? 1u : 0u);
        EXPECT_EQ(!c.profile.empty(), c.name == "identity-name");
        EXPECT_EQ(!c.events.empty(), c.name.starts_with("ground-") || c.name == "collocation-touch"
                                         || c.name == "collocation-attached");
        if (taught || c.name == "identity-name") {
            EXPECT_EQ(c.expect, text::lowercased(c.expect)) << "personal values are expected in lower case";
        }
    }
    for (int i = 11; i < 15; ++i)
        EXPECT_TRUE(cases[i].name.starts_with("ground-")) << cases[i].name;
    EXPECT_EQ(caseNamed("habit-questions").teach[0], (std::pair<std::string, std::string>{"questions", "if you have any"}));
    EXPECT_EQ(caseNamed("habit-moment").typed, "I'll be there in a ");
    EXPECT_EQ(caseNamed("complete-document").typed, "Please see the attached docu");
    EXPECT_EQ(caseNamed("ground-putter").typed, "I'm looking to buy a new putter, I've decided on the ");
    EXPECT_EQ(cases[14].expect, "diver");
    EXPECT_EQ(cases[14].alts, (std::vector<std::string>{"300"}));
    EXPECT_TRUE(cases[14].typed.ends_with("the "));
    EXPECT_EQ(caseNamed("collocation-back").alts, (std::vector<std::string>{"in touch"}));
    const auto& attached = caseNamed("collocation-attached");
    ASSERT_EQ(attached.events.size(), 2u);
    EXPECT_EQ(std::get<0>(attached.events[1]), "docContext");
}

TEST(Pass20CasesTest, PassRuleAndBlocks)
{
    const auto& moment = caseNamed("habit-moment");
    EXPECT_TRUE(Pass20::passes(moment, "Just a MOMENT please"));
    EXPECT_FALSE(Pass20::passes(moment, ""));
    EXPECT_FALSE(Pass20::passes(moment, "minute"));
    const auto& back = caseNamed("collocation-back");
    EXPECT_TRUE(Pass20::passes(back, "in Touch with me"));

    EXPECT_EQ(Pass20::block(back, true, "in touch", "llm", "ignored"),
              "PASS \xC2\xB7 collocation-back\n"
              "  typed:  Thanks so much for getting \n"
              "  want:   ~back / in touch   got[llm]: in touch\n"
              "\n");
    EXPECT_EQ(Pass20::block(moment, false, "", "\xE2\x80\x94", ""),
              "FAIL \xC2\xB7 habit-moment\n"
              "  typed:  I'll be there in a \n"
              "  want:   ~moment   got[\xE2\x80\x94]: (suppressed)\n"
              "  brief:  (none)\n"
              "\n");
    EXPECT_EQ(Pass20::block(moment, false, "minute", "foundation", "Writing an email in Mail."),
              "FAIL \xC2\xB7 habit-moment\n"
              "  typed:  I'll be there in a \n"
              "  want:   ~moment   got[foundation]: minute\n"
              "  brief:  Writing an email in Mail.\n"
              "\n");
}

class Pass20RunTest : public ::testing::Test {
protected:
    std::optional<std::int32_t> run(std::map<std::string, std::string> variables)
    {
        variables["TARNO_PASS20"] = "";
        return h.run(&Pass20::run, std::move(variables));
    }
    HarnessFixture h;
};

TEST_F(Pass20RunTest, WithoutAModelNameTheRunStopsAtOnce)
{
    EXPECT_EQ(run({}), Pass20::kStatusCannotStart);
    EXPECT_EQ(h.out.str(), "PASS20: unknown model 'qwen3bBase'\n");
    EXPECT_EQ(run({{"TARNO_PASS20_MODEL", "large"}}), Pass20::kStatusCannotStart);

    h.out.str("");
    h.engine->loadErrors["drume"] = "GGUF model 'drume.gguf' not found in Tarno/Models and TARNO_GGUF is unset/invalid.";
    EXPECT_EQ(run({{"TARNO_PASS20_MODEL", "drume"}}), Pass20::kStatusCannotStart);
    EXPECT_EQ(h.out.str(), "PASS20: model load failed \xE2\x80\x94 GGUF model 'drume.gguf' not found in Tarno/Models "
                           "and TARNO_GGUF is unset/invalid.\n");
    EXPECT_TRUE(h.tempIsEmpty());
}

TEST_F(Pass20RunTest, EveryCasePassingIsStatus0)
{
    // A model that names every case's target; the taught and completed words come from the
    // instant layer where it is sure enough.
    for (const auto& c : Pass20::cases())
        h.engine->answers[c.typed] = Answer{c.expect + " indeed"};
    EXPECT_EQ(run({{"TARNO_PASS20_MODEL", "varo"}}), Pass20::kStatusPassed) << h.out.str();
    const std::string out = h.out.str();
    EXPECT_TRUE(out.starts_with("\n== TARNO PASS20 \xE2\x80\x94 model varo \xC2\xB7 20 cases ==\n\nPASS \xC2\xB7 "
                                "signoff-kind-regards\n"))
        << out;
    EXPECT_TRUE(out.ends_with("== PASS20: 20/20 ==\n\n")) << out;
    EXPECT_EQ(out.find("  brief:  "), std::string::npos) << "passed cases print no brief";
    EXPECT_TRUE(h.tempIsEmpty()) << "the per-case model files go with their private folder";
    EXPECT_NE(h.err.str().find("PASS20 20/20 \xC2\xB7 "), std::string::npos);

    // The grounding events reached the brief of the case that needs them (the brief of varo: 440).
    const auto putter = std::find_if(h.engine->calls.begin(), h.engine->calls.end(),
                                     [](const std::string& s) { return s.starts_with("context ") && s.find("Corvane") != std::string::npos; });
    EXPECT_NE(putter, h.engine->calls.end());
}

TEST_F(Pass20RunTest, OneFailureIsStatus1AndShowsItsBrief)
{
    for (const auto& c : Pass20::cases())
        h.engine->answers[c.typed] = Answer{c.expect};
    h.engine->answers["I look forward to hearing "] = Answer{"back soon"};
    EXPECT_EQ(run({{"TARNO_PASS20_MODEL", "zuvo"}}), Pass20::kStatusFailed);
    const std::string out = h.out.str();
    EXPECT_NE(out.find("FAIL \xC2\xB7 collocation-from\n"
                       "  typed:  I look forward to hearing \n"
                       "  want:   ~from   got[llm]: back soon\n"
                       "  brief:  (none)\n\n"),
              std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with("== PASS20: 19/20 ==\n\n"));
}

TEST_F(Pass20RunTest, TheInstantCandidateWinsOverADifferentModelText)
{
    // The model insists on another word after the sign-off; the taught name is what is shown.
    h.engine->fallback = Answer{"Robert"};
    EXPECT_EQ(run({{"TARNO_PASS20_MODEL", "zuvo"}}), Pass20::kStatusFailed);
    EXPECT_NE(h.out.str().find("PASS \xC2\xB7 signoff-kind-regards\n  typed:  Kind regards, \n"
                               "  want:   ~maren   got[foundation]: Maren\n"),
              std::string::npos)
        << h.out.str();
}

} // namespace
} // namespace veln
