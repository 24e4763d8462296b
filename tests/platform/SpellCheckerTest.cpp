#include "platform/linux/HunspellSpellChecker.h"
#include "platform/sim/WordListSpellChecker.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace veln {
namespace {

using Range = SpellChecker::Range;

std::shared_ptr<linux_platform::HunspellSpellChecker> english()
{
    static auto checker = linux_platform::HunspellSpellChecker::makeEnglish();
    return checker;
}

TEST(HunspellSpellCheckerTest, CompletesFromTheDictionary)
{
    auto checker = english();
    ASSERT_TRUE(checker) << "the hunspell-en-us dictionary is installed by scripts/bootstrap";
    const std::string text = "We can accomm";
    const auto list = checker->completions(text, Range{7, 6}, "en");
    ASSERT_TRUE(list);
    ASSERT_FALSE(list->empty());
    EXPECT_EQ(list->front(), "accommodate");
    EXPECT_NE(std::find(list->begin(), list->end(), "accommodation"), list->end());
    for (const auto& w : *list)
        EXPECT_EQ(w.rfind("accomm", 0), 0u) << w;

    struct Case { const char* name; std::string text; Range range; const char* language; std::optional<std::string> first; };
    const Case cases[] = {
        {"capital partial gives a capital word", "Accomm", {0, 6}, "en", std::string("Accommodate")},
        {"all capitals", "ACCOMM", {0, 6}, "en_US", std::string("ACCOMMODATE")},
        {"lower-case words before names", "the", {0, 3}, "en", std::string("thee")},
        {"unknown language", "accomm", {0, 6}, "fr", std::nullopt},
        {"range outside the text", "acc", {2, 5}, "en", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = checker->completions(c.text, c.range, c.language);
        ASSERT_EQ(r.has_value(), c.first.has_value());
        if (r) {
            ASSERT_FALSE(r->empty());
            EXPECT_EQ(r->front(), *c.first);
            EXPECT_LE(r->size(), linux_platform::HunspellSpellChecker::kMaxCompletions);
        }
    }
    EXPECT_FALSE(linux_platform::HunspellSpellChecker::makeEnglish("/nonexistent/folder"));
}

TEST(HunspellSpellCheckerTest, RankingRule)
{
    using C = linux_platform::HunspellSpellChecker::Candidate;
    const C lowerLong{"accommodation", "accommodation", 13, false};
    const C lowerShort{"accommodate", "accommodate", 11, false};
    const C name{"abe", "Abe", 3, true};
    const C word{"abed", "abed", 4, false};
    struct Case { const char* name; C a; C b; bool preferLower; bool aFirst; };
    const Case cases[] = {
        {"shorter first", lowerShort, lowerLong, true, true},
        {"longer later", lowerLong, lowerShort, true, false},
        {"lower-case word before a name", word, name, true, true},
        {"capital partial: shorter name first", name, word, false, true},
        {"same length alphabetical", C{"abb", "abb", 3, false}, C{"abc", "abc", 3, false}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linux_platform::HunspellSpellChecker::completionRank(c.a, c.b, c.preferLower), c.aFirst);
    }
}

TEST(HunspellSpellCheckerTest, FindsTheFirstMisspelledWord)
{
    auto checker = english();
    ASSERT_TRUE(checker);
    struct Case { const char* name; std::string text; std::size_t start; std::optional<Range> found; };
    const Case cases[] = {
        {"all right", "I will receive it", 0, std::nullopt},
        {"misspelt word", "I will recieve it", 0, Range{7, 7}},
        {"from an offset", "teh cat and teh dog", 4, Range{12, 3}},
        {"typographic apostrophe", "don\xE2\x80\x99t worry", 0, std::nullopt},
        {"word with digits skipped", "mp3 files", 0, std::nullopt},
        {"utf-16 offsets after an emoji", "\xF0\x9F\x98\x80 woulld", 0, Range{3, 6}},
        {"modelled word", "woulld", 0, Range{0, 6}},
        {"empty", "", 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(checker->checkSpelling(c.text, c.start), c.found);
    }
}

TEST(WordListSpellCheckerTest, AnswersFromItsList)
{
    sim::WordListSpellChecker checker({"Paris", "park", "pa"});
    EXPECT_EQ(checker.completions("to pa", {3, 2}, "en"), (std::vector<std::string>{"Paris", "park"}));
    EXPECT_EQ(checker.completions("to pa", {3, 2}, "de"), std::nullopt);
    EXPECT_EQ(checker.checkSpelling("PARIS park", 0), std::nullopt);
    EXPECT_EQ(checker.checkSpelling("park parc", 0), (Range{5, 4}));
    EXPECT_EQ(checker.completionRequests(), 2);
}

} // namespace
} // namespace veln
