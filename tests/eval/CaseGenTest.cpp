#include "eval/CaseGen.h"

#include "base/Text.h"
#include "eval/PredTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace veln {
namespace {

std::vector<std::string> categoriesInOrder(const std::vector<PredTest::Case>& cases)
{
    std::vector<std::string> blocks;
    for (const auto& c : cases) {
        if (blocks.empty() || blocks.back() != c.category)
            blocks.push_back(c.category);
    }
    return blocks;
}

TEST(CaseGenTest, SetsHaveTheirSizesAndOrder)
{
    const auto first = CaseGen::firstSet();
    ASSERT_EQ(first.size(), 147u);
    EXPECT_EQ(categoriesInOrder(first),
              (std::vector<std::string>{"grounding", "collocation", "personal", "completion", "leak"}));
    std::map<std::string, int> counts;
    for (const auto& c : first)
        ++counts[c.category];
    EXPECT_EQ(counts, (std::map<std::string, int>{
                          {"grounding", 60}, {"collocation", 30}, {"personal", 24}, {"completion", 25}, {"leak", 8}}));

    const auto wave2 = CaseGen::buildWave2();
    ASSERT_EQ(wave2.size(), 101u);
    EXPECT_EQ(std::count_if(wave2.begin(), wave2.begin() + 80,
                            [](const PredTest::Case& c) { return c.category.starts_with("grounding-"); }),
              80);
    EXPECT_EQ(wave2[80].id, "gen2-complete-0");
    EXPECT_EQ(wave2[95].id, "gen2-leak-0");

    std::set<std::string> ids;
    for (const auto& set : {first, wave2}) {
        for (const auto& c : set) {
            EXPECT_TRUE(ids.insert(c.id).second) << "ids are unique: " << c.id;
            EXPECT_EQ(c.reps, 5);
            EXPECT_TRUE(c.profile.empty());
            EXPECT_EQ(c.teach.empty(), c.category != "personal") << c.id;
        }
    }
    EXPECT_EQ(CaseGen::firstSet(), first) << "the generators are deterministic";
}

TEST(CaseGenTest, GroundingCases)
{
    const auto cases = CaseGen::grounding();
    ASSERT_EQ(cases.size(), 60u);
    const auto& item0 = CaseGen::items()[0];
    EXPECT_EQ(cases[0].id, "gen-ground-web-0");
    EXPECT_EQ(cases[1].id, "gen-ground-clip-0");
    EXPECT_EQ(cases[2].id, "gen-ground-screen-0");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cases[i].typed, "I've decided to buy the ");
    EXPECT_EQ(cases[3].typed, "I'm thinking of getting the ");
    EXPECT_EQ(cases[9].typed, "I've decided to buy the ") << "item 3 uses the first template again";

    EXPECT_EQ(cases[0].modality, "webpage");
    ASSERT_EQ(cases[0].events.size(), 1u);
    EXPECT_EQ(cases[0].events[0], (PredTest::Ev{"browserView",
                                                "Looking at " + std::string(item0.entity) + " \xE2\x80\x94 "
                                                    + std::string(item0.site),
                                                10.0}));
    EXPECT_EQ(cases[1].modality, "clipboard");
    ASSERT_EQ(cases[1].events.size(), 2u);
    EXPECT_EQ(cases[1].events[0], (PredTest::Ev{"clipboard", std::string(item0.entity), 12.0}));
    EXPECT_EQ(cases[1].events[1],
              (PredTest::Ev{"intent", "About to reference what was just copied: \"" + std::string(item0.entity) + "\"", 3.0}));
    EXPECT_EQ(cases[2].events[0], (PredTest::Ev{"screen", "On screen: a product page for " + std::string(item0.entity), 6.0}));

    for (std::size_t i = 0; i < CaseGen::items().size(); ++i) {
        const auto& item = CaseGen::items()[i];
        SCOPED_TRACE(std::string(item.entity));
        const auto entityWords = text::words(item.entity);
        EXPECT_GE(entityWords.size(), 2u);
        EXPECT_LE(entityWords.size(), 4u);
        EXPECT_EQ(text::lowercased(item.kind), item.kind);
        std::set<std::string> expected(cases[3 * i].expectAny.begin(), cases[3 * i].expectAny.end());
        std::set<std::string> words = {CaseGen::firstWord(item.entity), CaseGen::firstWord(item.kind)};
        EXPECT_EQ(expected, words);
        EXPECT_EQ(cases[3 * i].expectAny.size(), words.size()) << "no duplicate when both first words agree";
        if (item.kind == "air fryer") {
            EXPECT_TRUE(expected.contains("air"));
        }
    }
    std::map<std::string, int> kinds;
    for (const auto& item : CaseGen::items())
        ++kinds[std::string(item.kind)];
    EXPECT_EQ(kinds["watch"], 2);
}

TEST(CaseGenTest, CollocationPersonalAndCompletionCases)
{
    const auto colls = CaseGen::collocations();
    ASSERT_EQ(colls.size(), 30u);
    EXPECT_EQ(colls[0].id, "gen-coll-0");
    EXPECT_EQ(colls[0].typed, "Thanks for getting ");
    EXPECT_EQ(colls[0].expectAny, (std::vector<std::string>{"back", "in touch"}));
    EXPECT_EQ(colls[20].expectAny, (std::vector<std::string>{"possible", "i can"}));
    EXPECT_EQ(colls[29].typed, "Let's touch ");
    for (const auto& c : colls) {
        EXPECT_TRUE(c.typed.ends_with(" ") && !c.typed.ends_with("  ")) << c.id;
        EXPECT_TRUE(c.events.empty());
    }

    const auto personal = CaseGen::personal();
    ASSERT_EQ(personal.size(), 24u);
    const auto& last = personal.back();
    EXPECT_EQ(last.id, "gen-personal-7-2");
    EXPECT_EQ(last.typed, "Many thanks, ") << "name 7, sign-off (7 + 2) mod 8 = 1";
    EXPECT_EQ(last.teach, (std::vector<PredTest::Teach>{{std::string(CaseGen::names()[7]), "Many thanks,"}}));
    EXPECT_EQ(last.expectAny, (std::vector<std::string>{text::lowercased(CaseGen::names()[7])}));

    const auto completions = CaseGen::completions();
    ASSERT_EQ(completions.size(), 25u);
    const auto meeting = std::find_if(completions.begin(), completions.end(),
                                      [](const PredTest::Case& c) { return c.id == "gen-complete-5"; });
    ASSERT_NE(meeting, completions.end());
    EXPECT_EQ(meeting->typed, "Just to confirm, meeti");
    EXPECT_EQ(meeting->expectAny, (std::vector<std::string>{"ng"}));
    EXPECT_EQ(meeting->modality, "none") << "only the expected rest passes, never the completion rule";

    const auto more = CaseGen::moreCompletions();
    ASSERT_EQ(more.size(), 15u);
    EXPECT_EQ(more[0].typed, "I think it's unfor");
    EXPECT_EQ(more[0].expectAny, (std::vector<std::string>{"tunately"}));
}

TEST(CaseGenTest, LeakCases)
{
    for (const auto* table : {&CaseGen::leakItems(), &CaseGen::leaks2()}) {
        for (const auto& row : *table) {
            SCOPED_TRACE(std::string(row.text));
            ASSERT_FALSE(row.absent.empty());
            for (const auto& absent : row.absent)
                EXPECT_TRUE(text::containsIgnoringCase(row.text, absent)) << absent;
        }
    }
    EXPECT_EQ(CaseGen::leakItems().size(), 8u);
    EXPECT_EQ(CaseGen::leaks2().size(), 6u);

    const auto leaks = CaseGen::leaks();
    ASSERT_EQ(leaks.size(), 8u);
    EXPECT_EQ(leaks[2].modality, "clipboard");
    EXPECT_EQ(leaks[0].modality, "webpage");
    EXPECT_EQ(leaks[0].events[0].age, 12.0);
    EXPECT_EQ(CaseGen::moreLeaks()[0].events[0].age, 10.0);
    EXPECT_EQ(CaseGen::moreLeaks()[0].id, "gen2-leak-0");
    for (const auto& c : leaks) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(c.expectAny.empty());
        EXPECT_TRUE(PredTest::judge(c, "").ok) << "nothing shown passes";
        const auto verdict = PredTest::judge(c, "so " + text::uppercased(c.expectAbsent.front()) + " it is");
        EXPECT_FALSE(verdict.ok);
        EXPECT_TRUE(verdict.leaked);
    }
}

TEST(CaseGenTest, WaveTwoGroundingCases)
{
    const auto cases = CaseGen::buildWave2();
    const auto& item = CaseGen::items()[7];  // a two-word kind
    const std::string kindWord = CaseGen::firstWord(item.kind);
    const auto* webNo = &cases[28];
    const auto* webOv = &cases[29];
    const auto* screenNo = &cases[30];
    const auto* screenOv = &cases[31];
    EXPECT_EQ(webNo->id, "gen2-web-noov-7");
    EXPECT_EQ(webOv->id, "gen2-web-ov-7");
    EXPECT_EQ(screenNo->id, "gen2-screen-noov-7");
    EXPECT_EQ(screenOv->id, "gen2-screen-ov-7");
    EXPECT_EQ(webNo->category, "grounding-nooverlap");
    EXPECT_EQ(webOv->category, "grounding-overlap");
    EXPECT_EQ(webOv->typed, "that " + kindWord + " I was looking at is the ");
    EXPECT_EQ(webOv->events[0].text,
              "Looking at " + std::string(item.entity) + " " + kindWord + " \xE2\x80\x94 " + std::string(item.site));
    EXPECT_EQ(webOv->events[0].age, 9.0);
    EXPECT_EQ(screenOv->events[0].text, "On screen: a product page for " + std::string(item.entity) + " " + kindWord);
    for (const auto* c : {webNo, webOv, screenNo, screenOv})
        EXPECT_EQ(c->expectAny, (std::vector<std::string>{CaseGen::firstWord(item.entity)}));
    EXPECT_EQ(webNo->typed, "I've decided to buy the ");
}

} // namespace
} // namespace veln
