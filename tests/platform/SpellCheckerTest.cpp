#include "platform/linux/HunspellSpellChecker.h"
#include "platform/sim/WordListSpellChecker.h"

#include <gtest/gtest.h>

#include "platform/linux/WordCommonness.h"
#include "support/TempDir.h"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>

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
        {"lower-case words before names", "mon", {0, 3}, "en", std::string("money")},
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
        {"more common first", C{"then", "then", 4, false, 10}, C{"thee", "thee", 4, false, 20}, true, true},
        {"common before short", C{"there", "there", 5, false, 10}, C{"thee", "thee", 4, false, 20}, true, true},
        {"known before unknown", C{"theory", "theory", 6, false, 30}, C{"thea", "thea", 4, false}, true, true},
        {"lower case still before a common name", C{"thee", "thee", 4, false, 20}, C{"the", "The", 3, true, 10}, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(linux_platform::HunspellSpellChecker::completionRank(c.a, c.b, c.preferLower), c.aFirst);
    }
}

// Against the installed dictionary and lists (scowl, libpresage-data): what a new user sees first
// after two or three letters is a word people write all the time.
TEST(HunspellSpellCheckerTest, CommonWordsComeFirst)
{
    auto checker = english();
    ASSERT_TRUE(checker);
    struct Case {
        std::string partial;
        std::set<std::string> expected;  // any of them first
    };
    const Case cases[] = {
        {"th", {"the", "that", "this", "they", "there"}},
        {"the", {"then", "there", "they", "them", "these", "their"}},
        {"wh", {"what", "who", "when", "which", "where"}},
        {"yo", {"you", "your"}},
        {"to", {"too", "today", "told", "took", "together", "tomorrow"}},
        {"fo", {"for", "found", "form", "follow"}},
        {"an", {"and", "any", "another", "answer"}},
        {"be", {"been", "before", "being", "because", "better"}},
        {"ha", {"had", "have", "has", "half", "hand"}},
        {"wo", {"would", "world", "work", "word"}},
        {"ca", {"can", "came", "call"}},
        {"sh", {"she", "should", "shall", "show"}},
        {"wi", {"with", "will", "without"}},
        {"ab", {"about", "above", "able"}},
        {"mo", {"more", "most", "moment", "money", "morning"}},
        {"so", {"some", "something", "soon"}},
        {"pe", {"people", "perhaps", "person"}},
        {"ma", {"man", "made", "make", "may", "many"}},
        {"li", {"life", "like", "little"}},
        {"ne", {"never", "new", "next", "need"}},
        {"co", {"could", "come", "course"}},
        {"kn", {"know", "knew", "known"}},
        {"ag", {"again", "against"}},
        {"al", {"all", "always", "also", "almost"}},
        {"fr", {"from", "friend"}},
        {"ev", {"ever", "every", "even", "everything"}},
        {"wa", {"was", "want", "way"}},
        {"sa", {"said", "say", "saw"}},
        {"se", {"see", "seen", "seem"}},
        {"whe", {"when", "where"}},
        {"ple", {"please", "pleasant"}},
        {"Th", {"The", "That", "This", "They", "There"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.partial);
        const auto r = checker->completions(c.partial, Range{0, c.partial.size()}, "en");
        ASSERT_TRUE(r && !r->empty());
        EXPECT_TRUE(c.expected.contains(r->front())) << r->front();
        EXPECT_NE(r->front(), "thee");
    }
}

TEST(HunspellSpellCheckerTest, WithoutTheListsTheNearestWordsComeFirst)
{
    const auto checker = linux_platform::HunspellSpellChecker::makeEnglish(
        "/usr/share/hunspell", linux_platform::WordCommonness::Lists{"/nonexistent", "/nonexistent/db"});
    ASSERT_TRUE(checker);
    const auto r = checker->completions("the", Range{0, 3}, "en");
    ASSERT_TRUE(r && r->size() >= 3);
    EXPECT_EQ(std::vector<std::string>(r->begin(), r->begin() + 3), (std::vector<std::string>{"thee", "them", "then"}));
}

class WordCommonnessTest : public ::testing::Test {
protected:
    WordCommonnessTest()
    {
        std::filesystem::create_directories(m_dir / "scowl");
        write("english-words.10", "the\nthen\nthat's\n");
        write("english-words.20", "thee\nThen\n");  // the lower level stays
        write("american-words.35", "color\n");
        write("english-upper.10", "Monday\n");
        write("english-words.80", "rare\n");         // rarer than the dictionary
        write("british-words.10", "colour\n");       // another spelling
        write("english-abbreviations.10", "etc\n");
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((m_dir / "counts.db").c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "CREATE TABLE _1_gram (word TEXT, count INTEGER, UNIQUE(word));"
                               "INSERT INTO _1_gram VALUES ('the', 100), ('then', 5), ('thee', 900), "
                               "('dorian', 50), ('monday', 2), ('Monday', 3);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }

    void write(const std::string& name, const std::string& lines)
    {
        std::ofstream(m_dir / "scowl" / name) << lines;
    }

    std::map<std::string, std::uint32_t> ranks(const linux_platform::WordCommonness::Lists& lists)
    {
        std::map<std::string, std::uint32_t> kept;
        for (const char* w : {"the", "then", "thee", "that's", "color", "colour", "monday", "rare", "etc", "dorian", "zebra"})
            kept[w] = linux_platform::WordCommonness::kUnknown;
        linux_platform::WordCommonness::rank(lists, [&kept](std::string_view w) -> std::uint32_t* {
            const auto it = kept.find(std::string(w));
            return it == kept.end() ? nullptr : &it->second;
        });
        return kept;
    }

    test::TempDir m_dir;
};

TEST_F(WordCommonnessTest, LevelFirstThenCountWithinALevel)
{
    const auto r = ranks({m_dir / "scowl", m_dir / "counts.db"});
    constexpr auto unknown = linux_platform::WordCommonness::kUnknown;
    // Level 10, by count: the (100), then then (5), as common as monday counted in two forms
    // (2 + 3), then that's, which has no count.
    EXPECT_LT(r.at("the"), r.at("then"));
    EXPECT_EQ(r.at("then"), r.at("monday"));
    EXPECT_LT(r.at("then"), r.at("that's"));
    // A rarer level loses to any count of a commoner one: thee is counted 900 times but at level 20.
    EXPECT_LT(r.at("that's"), r.at("thee"));
    EXPECT_LT(r.at("thee"), r.at("color"));
    // Known only to the counts: after every level, before the unknown.
    EXPECT_LT(r.at("color"), r.at("dorian"));
    EXPECT_LT(r.at("dorian"), unknown);
    for (const char* w : {"rare", "colour", "etc", "zebra"})
        EXPECT_EQ(r.at(w), unknown) << w;
}

TEST_F(WordCommonnessTest, MissingOrForeignListsLeaveTheirPartOut)
{
    constexpr auto unknown = linux_platform::WordCommonness::kUnknown;
    const auto levelsOnly = ranks({m_dir / "scowl", m_dir / "missing.db"});
    EXPECT_EQ(levelsOnly.at("the"), levelsOnly.at("then"));
    EXPECT_LT(levelsOnly.at("then"), levelsOnly.at("thee"));
    EXPECT_EQ(levelsOnly.at("dorian"), unknown);

    std::ofstream(m_dir / "not-a-database.db") << "the 100\n";
    EXPECT_EQ(ranks({m_dir / "scowl", m_dir / "not-a-database.db"}), levelsOnly);

    const auto countsOnly = ranks({m_dir / "missing", m_dir / "counts.db"});
    EXPECT_LT(countsOnly.at("thee"), countsOnly.at("the"));
    EXPECT_EQ(countsOnly.at("color"), unknown);

    for (const auto& [word, rank] : ranks({m_dir / "missing", m_dir / "missing.db"}))
        EXPECT_EQ(rank, unknown) << word;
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
