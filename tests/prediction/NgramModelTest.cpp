#include "prediction/NgramModel.h"

#include "base/BackgroundFiles.h"

#include "base/AtomicFile.h"
#include "base/Environment.h"
#include "prediction/TempFolder.h"
#include "support/SharedInstances.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <sys/stat.h>

namespace veln {
namespace {

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& p, const std::string& bytes)
{
    std::ofstream(p, std::ios::binary) << bytes;
}

class NgramModelTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return m_dir.path / "ngram.json"; }

    // Feeds every reading of a field while `text` is typed one character at a time after `start`.
    static void type(NgramModel& m, std::string& field, std::string_view text)
    {
        for (char c : text) {
            field += c;
            m.observe(field);
        }
    }

    std::int64_t count(const NgramModel& m, const std::string& context, const std::string& word) const
    {
        const auto table = m.grams().find(context);
        if (table == m.grams().end())
            return 0;
        const auto entry = table->second.find(word);
        return entry == table->second.end() ? 0 : entry->second;
    }

    test::TempFolder m_dir;
};

TEST_F(NgramModelTest, TypingLearnsWordsWhenABoundaryEndsThem)
{
    struct Case {
        const char* name;
        std::vector<std::string> readings;
        std::vector<std::tuple<std::string, std::string, std::int64_t>> counts;  // context, word, count
        std::size_t contexts;
    };
    const Case cases[] = {
        {"word then space learns unigram only", {"h", "he", "hel", "hell", "hello", "hello "},
         {{"", "hello", 1}}, 1},
        {"second word learns its bigram", {"hello", "hello ", "hello w", "hello world", "hello world "},
         {{"", "hello", 1}, {"", "world", 1}, {"hello", "world", 1}}, 2},
        {"third word learns its trigram", {"a", "a ", "a b", "a b ", "a b c", "a b c."},
         {{"", "c", 1}, {"b", "c", 1}, {"a b", "c", 1}}, 4},
        {"two spaces learn once", {"hi", "hi ", "hi  "}, {{"", "hi", 1}}, 1},
        // The apostrophe belongs to the word: it never ends one, so a contraction is learned once,
        // whole, when a real boundary follows it.
        {"apostrophe does not end a word", {"don", "don'"}, {}, 0},
        {"contraction learned whole at the space", {"I", "I ", "I d", "I don", "I don'", "I don't", "I don't "},
         {{"", "don'", 0}, {"i", "don'", 0}, {"", "don't", 1}, {"i", "don't", 1}, {"", "i", 1}}, 2},
        {"quoted word learned once at the space", {"'hi", "'hi'", "'hi' "}, {{"", "'hi'", 1}}, 1},
        {"contraction ended by punctuation", {"can", "can'", "can't", "can't."}, {{"", "can't", 1}}, 1},
        {"hyphen is neither word nor boundary", {"well", "well-", "well-known", "well-known "},
         {{"", "known", 1}, {"well", "known", 1}}, 2},
        {"deletion itself learns nothing", {"hello", "hell", "hell "}, {{"", "hell", 1}}, 1},
        {"replaced text learns nothing", {"hello", "bye "}, {}, 0},
        {"caret moved learns nothing", {"abc def", "abc "}, {}, 0},
        {"first reading never learns", {"already typed "}, {}, 0},
        {"paste judged on the two last characters", {"see", "see you later."},
         {{"", "later", 1}, {"you", "later", 1}, {"see you", "later", 1}}, 3},
        {"paste ending inside a word learns nothing", {"see", "see you lat"}, {}, 0},
        {"casing kept from typing", {"Paris", "Paris,"}, {{"", "paris", 1}}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file());
        NgramModel m(file());
        for (const auto& r : c.readings)
            m.observe(r);
        for (const auto& [context, word, n] : c.counts)
            EXPECT_EQ(count(m, context, word), n) << "[" << context << "] " << word;
        EXPECT_EQ(m.grams().size(), c.contexts);
        EXPECT_EQ(m.prevLeft(), c.readings.back());
    }
}

TEST_F(NgramModelTest, ResetPrevLeftStopsTheNextReadingFromLearning)
{
    NgramModel m(file());
    m.observe("hello");
    m.resetPrevLeft();
    m.observe("hello ");
    EXPECT_TRUE(m.grams().empty());
    m.observe("hello w");
    m.observe("hello w ");
    EXPECT_EQ(count(m, "hello", "w"), 1);
}

TEST_F(NgramModelTest, NextWordConfidences)
{
    NgramModel m(file());
    std::string field;
    type(m, field, "see you ");
    m.resetPrevLeft();
    field.clear();
    type(m, field, "see you ");
    // Two counts are below the bigram minimum of 3.
    EXPECT_FALSE(m.bestNextWord(std::nullopt, "see"));
    m.resetPrevLeft();
    field.clear();
    type(m, field, "see You ");
    const auto r = m.bestNextWord(std::nullopt, "see");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->word, "You");  // the latest written form
    EXPECT_NEAR(r->confidence, 0.42, 1e-9);
    EXPECT_FALSE(m.bestNextWord("anything", std::nullopt));

    NgramModel t(m_dir.path / "t.json");
    t.learnAccepted(" you", "I will see");  // trigram "will see" -> you, weight 2
    const auto tri = t.bestNextWord("will", "See");
    ASSERT_TRUE(tri);
    EXPECT_EQ(tri->word, "you");
    EXPECT_NEAR(tri->confidence, 2.0 / 3.0, 1e-9);
    // No trigram table for this pair: the bigram has only 2 counts.
    EXPECT_FALSE(t.bestNextWord("we", "see"));
}

TEST_F(NgramModelTest, CompletionRules)
{
    NgramModel m(file());
    m.learnAccepted("Thursday", "");  // count 2
    m.observe("x");
    m.observe("x ");
    struct Case { const char* name; std::string prefix; std::optional<std::string> prev; std::optional<std::string> suffix; double confidence; };
    const Case cases[] = {
        {"one letter never completes", "t", std::nullopt, std::nullopt, 0},
        {"typed part kept as typed", "th", std::nullopt, std::string("ursday"), 2.0 / 3.0},
        {"upper-case prefix", "THU", std::nullopt, std::string("rsday"), 2.0 / 3.0},
        {"whole word is no completion", "thursday", std::nullopt, std::nullopt, 0},
        {"unknown prefix", "zz", std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = m.complete(c.prefix, c.prev);
        ASSERT_EQ(r.has_value(), c.suffix.has_value());
        if (r) {
            EXPECT_EQ(r->suffix, *c.suffix);
            EXPECT_NEAR(r->confidence, c.confidence, 1e-9);
        }
    }

    NgramModel single(m_dir.path / "single.json");
    single.observe("tho");
    single.observe("thought ");
    auto r = single.complete("th", std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->suffix, "ought");
    EXPECT_NEAR(r->confidence, 1.0 / 3.0, 1e-9);

    NgramModel nine(m_dir.path / "nine.json");
    for (int i = 0; i < 9; ++i) {
        nine.resetPrevLeft();
        nine.observe("wonde");
        nine.observe("wonder ");
    }
    r = nine.complete("wo", std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_DOUBLE_EQ(r->confidence, 0.8);
}

TEST_F(NgramModelTest, PreviousWordWeighsThreeTimes)
{
    NgramModel m(file());
    for (int i = 0; i < 3; ++i) {
        m.resetPrevLeft();
        m.observe("tea");
        m.observe("tea ");
    }
    m.learnAccepted(" team", "the");  // unigram team 2, bigram the -> team 2
    // Alone, "tea" (3) beats "team" (2); after "the", team has 2 + 3*2 = 8.
    EXPECT_FALSE(m.complete("te", std::nullopt)->suffix == "am");
    const auto r = m.complete("te", std::string("The"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->suffix, "am");
}

TEST_F(NgramModelTest, AcceptanceLearnsDoubleAndSavesAtOnce)
{
    NgramModel m(file());
    m.learnAccepted(" to the store", "I am going");
    EXPECT_EQ(count(m, "am going", "to"), 2);
    EXPECT_EQ(count(m, "going to", "the"), 2);
    EXPECT_EQ(count(m, "to the", "store"), 2);
    EXPECT_EQ(count(m, "going", "to"), 2);
    EXPECT_EQ(count(m, "", "store"), 2);
    EXPECT_EQ(m.dirty(), 0);
    ASSERT_TRUE(std::filesystem::exists(file()));
    NgramModel reloaded(file());
    EXPECT_EQ(reloaded.grams(), m.grams());

    std::filesystem::remove(file());
    NgramModel p(file());
    p.learnAccepted("...!?", "I am going");
    EXPECT_TRUE(p.grams().empty());
    EXPECT_FALSE(std::filesystem::exists(file()));
}

// Every word of every table in the saved file, context words included.
std::set<std::string> wordsInFile(const std::filesystem::path& file)
{
    std::set<std::string> words;
    const auto json = nlohmann::json::parse(readFile(file));
    for (const auto& [context, table] : json.at("grams").items()) {
        for (const auto& word : NgramModel::wordTokens(context))
            words.insert(word);
        for (const auto& entry : table.items())
            words.insert(entry.key());
    }
    return words;
}

TEST_F(NgramModelTest, AcceptedTextIsLearnedAsTheWordsTheUserWrote)
{
    struct Case {
        const char* name;
        std::string typed;                    // typed key by key before the acceptance
        std::string accepted;                 // what the acceptance inserted
        std::vector<std::string> afterwards;  // readings after it, the re-read first
        std::vector<std::tuple<std::string, std::string, std::int64_t>> counts;  // context, word, count
        std::vector<std::string> neverLearned;
    };
    const Case cases[] = {
        // Ended by the return typed next, the word is not learned a second time as typing.
        {"completion mid-word", "See you tomor", "row", {"See you tomorrow", "See you tomorrow\n"},
         {{"", "tomorrow", 2}, {"you", "tomorrow", 2}, {"see you", "tomorrow", 2}}, {"row", "tomor"}},
        {"next word after a space", "See you ", "tomorrow", {"See you tomorrow", "See you tomorrow."},
         {{"", "tomorrow", 2}, {"you", "tomorrow", 2}, {"see you", "tomorrow", 2}}, {}},
        {"whole suggestion accepted mid-word", "See you tomor", "row at noon",
         {"See you tomorrow at noon", "See you tomorrow at noon "},
         {{"see you", "tomorrow", 2}, {"you tomorrow", "at", 2}, {"tomorrow at", "noon", 2}, {"", "noon", 2}},
         {"row", "tomor"}},
        // Tab on that suggestion inserts its first word and a space; the next word is typed.
        {"first word of a suggestion mid-word", "See you tomor", "row ",
         {"See you tomorrow ", "See you tomorrow a", "See you tomorrow at", "See you tomorrow at "},
         {{"see you", "tomorrow", 2}, {"you tomorrow", "at", 1}}, {"row", "tomor"}},
        {"after punctuation", "Thanks.", " See you", {"Thanks. See you", "Thanks. See you!"},
         {{"thanks", "see", 2}, {"thanks see", "you", 2}, {"", "you", 2}}, {}},
        {"contraction, apostrophe typed", "I don'", "t know", {"I don't know", "I don't know."},
         {{"i", "don't", 2}, {"i don't", "know", 2}}, {"t", "don'"}},
        {"contraction, apostrophe inserted", "I don", "'t", {"I don't", "I don't "}, {{"i", "don't", 2}},
         {"don"}},
        {"written on after the completion", "See you tomor", "row",
         {"See you tomorrow", "See you tomorrows", "See you tomorrows "},
         {{"", "tomorrows", 2}, {"you", "tomorrows", 2}, {"see you", "tomorrows", 2}}, {"tomorrow", "s", "row"}},
        {"insertion still arriving", "See you tomor", "row",
         {"See you tomorr", "See you tomorrow", "See you tomorrow "}, {{"see you", "tomorrow", 2}}, {"row"}},
        // Taken back and written otherwise: what the user wrote is learned as typing.
        {"rewritten after the completion", "at the", "e", {"at thee", "at the", "at the "},
         {{"at", "the", 1}, {"", "the", 1}}, {"thee", "e"}},
        // A one-word message sent: the emptied field's next words are another text.
        {"field emptied after the acceptance", "Tha", "nks", {"Thanks", "", "S", "Sure", "Sure "},
         {{"", "thanks", 2}, {"", "sure", 1}}, {"nks", "tha"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file());
        NgramModel m(file());
        std::string field;
        type(m, field, c.typed);
        m.learnAccepted(c.accepted, field);
        m.resetPrevLeft();
        for (const auto& reading : c.afterwards)
            m.observe(reading);
        for (const auto& [context, word, n] : c.counts)
            EXPECT_EQ(count(m, context, word), n) << "[" << context << "] " << word;
        m.save();
        const auto saved = wordsInFile(file());
        for (const auto& word : c.neverLearned)
            EXPECT_FALSE(saved.contains(word)) << word;
    }
}

TEST_F(NgramModelTest, AnotherFieldLeavesTheAcceptedWordAsAccepted)
{
    NgramModel m(file());
    std::string field;
    type(m, field, "He");
    m.learnAccepted("llo", field);
    m.resetPrevLeft();
    m.observe("Hello");
    m.resetPrevLeft(NgramModel::PrevLeftReset::otherField);
    // The other field's text begins where "Hello" began, but it is not that word rewritten.
    std::string other;
    type(m, other, "Hi there ");
    EXPECT_EQ(count(m, "", "hello"), 2);
    EXPECT_EQ(count(m, "", "hi"), 1);
    EXPECT_EQ(count(m, "hi", "there"), 1);
}

TEST_F(NgramModelTest, TypingSavesEveryTwentyFourUpdates)
{
    test::TestLoop loop;
    NgramModel m(file());
    std::string field;
    // Updates: 1 + 2 + 3 + 3 + 3 + 3 + 3 = 18, then 21, then 24 at the ninth word.
    const char* words[] = {"one", "two", "three", "four", "five", "six", "seven", "eight"};
    for (const char* w : words) {
        type(m, field, w);
        type(m, field, " ");
    }
    EXPECT_EQ(m.dirty(), 21);
    EXPECT_FALSE(std::filesystem::exists(file()));
    type(m, field, "nine ");
    // The save runs in the next main-loop turn, after the keystroke has been answered.
    EXPECT_EQ(m.dirty(), 24);
    EXPECT_FALSE(std::filesystem::exists(file()));
    EXPECT_EQ(loop.loop.runPending(), 1u);
    EXPECT_EQ(m.dirty(), 0);
    BackgroundFiles::flush(); // typing's saves are written off the main loop
    ASSERT_TRUE(std::filesystem::exists(file()));
    EXPECT_EQ(NgramModel(file()).grams().at("").at("nine"), 1);
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(NgramModelTest, ScheduledSaveIsCoalescedAndHarmlessAfterTheModelIsGone)
{
    test::TestLoop loop;
    {
        NgramModel m(file());
        std::string field;
        for (int i = 0; i < 12; ++i)
            type(m, field, "w" + std::to_string(i) + " ");
        EXPECT_GE(m.dirty(), 24);
    }
    EXPECT_EQ(loop.loop.runPending(), 1u) << "one save task however many thresholds were crossed";
    EXPECT_FALSE(std::filesystem::exists(file()));

    NgramModel m(file());
    std::string field;
    for (int i = 0; i < 9; ++i)
        type(m, field, "w" + std::to_string(i) + " ");
    m.learnAccepted("accepted", field);
    EXPECT_EQ(m.dirty(), 0);
    const auto written = std::filesystem::last_write_time(file());
    loop.loop.runPending();
    EXPECT_EQ(std::filesystem::last_write_time(file()), written) << "nothing left to save";
}

TEST_F(NgramModelTest, FileLayoutAndLoading)
{
    NgramModel m(file());
    m.observe("Se");
    m.observe("See ");
    m.observe("See you");
    m.observe("See you ");
    m.save();
    const std::string bytes = readFile(file());
    EXPECT_EQ(bytes.find(' '), std::string::npos);
    EXPECT_EQ(bytes.rfind("{\"grams\":{", 0), 0u);
    EXPECT_LT(bytes.find("\"grams\""), bytes.find("\"casing\""));
    const auto json = nlohmann::json::parse(bytes);
    EXPECT_EQ(json, nlohmann::json::parse(R"({"grams":{"":{"see":1,"you":1},"see":{"you":1}},"casing":{"see":"See","you":"you"}})"));

    struct Case { const char* name; std::string bytes; bool loads; };
    const Case cases[] = {
        {"valid", R"({"grams":{"":{"a":1}},"casing":{"a":"A"}})", true},
        {"grams without casing", R"({"grams":{"":{"a":1}}})", false},
        {"casing without grams", R"({"casing":{}})", false},
        {"count of wrong type", R"({"grams":{"":{"a":"1"}},"casing":{}})", false},
        {"malformed", R"({"grams":)", false},
        {"not an object", "[]", false},
        // Well formed, but nested past the reader's depth limit.
        {"nested too deep", R"({"grams":{"":{"a":1}},"casing":{"a":"A"},"more":)" + std::string(300, '[')
                                + std::string(300, ']') + "}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder dir;
        const auto path = dir.path / "ngram.json";
        writeFile(path, c.bytes);
        NgramModel loaded(path);
        EXPECT_EQ(loaded.grams().empty(), !c.loads);
        // An unusable file is kept aside, never left in place for the next save to overwrite.
        EXPECT_EQ(std::filesystem::exists(path), c.loads);
        std::size_t aside = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            aside += e.path().filename().string().rfind("ngram.json.corrupt-", 0) == 0 ? 1 : 0;
        EXPECT_EQ(aside, c.loads ? 0u : 1u);
    }
}

TEST_F(NgramModelTest, InterruptedSaveLeavesThePreviousFileWhole)
{
    NgramModel m(file());
    m.learnAccepted("first words", "");
    const std::string before = readFile(file());
    for (auto stage : {AtomicFile::WriteStage::write, AtomicFile::WriteStage::sync, AtomicFile::WriteStage::rename}) {
        m.observe("more");
        m.observe("more ");
        ASSERT_GT(m.dirty(), 0);
        {
            AtomicFile::ScopedWriteFault fault(stage);
            m.save();
        }
        EXPECT_EQ(m.dirty(), 0);
        EXPECT_EQ(readFile(file()), before);
        NgramModel reloaded(file());
        EXPECT_EQ(reloaded.grams().at("").at("first"), 2);
        EXPECT_EQ(reloaded.grams().at("").count("more"), 0u);
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(m_dir.path))
        ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

TEST_F(NgramModelTest, PruningKeepsTheStrongestEntriesAndContexts)
{
    {
        NgramModel::Grams grams;
        NgramModel::Casing casing;
        for (int i = 0; i < 30; ++i) {
            const std::string w = "w" + std::to_string(i);
            grams["x"][w] = i + 1;
            casing[w] = "W" + std::to_string(i);
        }
        grams[""] = {{"w29", 1}};
        writeFile(file(), NgramModel::encode(grams, casing));
        NgramModel m(file());
        m.prune();
        const auto& x = m.grams().at("x");
        EXPECT_EQ(x.size(), 24u);
        EXPECT_EQ(x.count("w5"), 0u);
        EXPECT_EQ(x.count("w6"), 1u);
        EXPECT_EQ(m.casing().count("w5"), 0u) << "written forms of dropped words go too";
        EXPECT_EQ(m.casing().at("w6"), "W6");
        EXPECT_EQ(m.bestNextWord(std::nullopt, "x")->word, "W29");
    }

    struct Case { const char* name; std::size_t bigrams; std::int64_t unigramCount; std::size_t after; };
    const Case cases[] = {
        {"at the limit nothing goes", 19999, 5, 20000},
        {"one over keeps the strongest 18000", 20000, 5, 18000},
        {"weak unigram table is put back", 20000, 1, 18001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NgramModel::Grams grams;
        grams[""] = {{"z", c.unigramCount}};
        for (std::size_t i = 0; i < c.bigrams; ++i)
            grams["c" + std::to_string(i)] = {{"z", i < 18000 ? 3 : 2}};
        const auto path = m_dir.path / (std::string(c.name) + ".json");
        writeFile(path, NgramModel::encode(grams, {{"z", "Z"}}));
        // A file past the limit loads as the next save would prune it.
        NgramModel big(path);
        EXPECT_EQ(big.grams().size(), c.after);
        big.prune();
        EXPECT_EQ(big.grams().size(), c.after);
        EXPECT_EQ(big.grams().count(""), 1u);
        EXPECT_EQ(big.grams().count("c17999"), 1u);
        EXPECT_EQ(big.casing().count("z"), 1u);
    }
}

TEST_F(NgramModelTest, TokensAndTrailingWord)
{
    struct Case { const char* name; std::string text; std::vector<std::string> tokens; std::string trailing; };
    const Case cases[] = {
        {"plain", "Hello, world", {"Hello", "world"}, "world"},
        {"ends with space", "hello ", {"hello"}, ""},
        {"apostrophe inside", "don't stop", {"don't", "stop"}, "stop"},
        {"typographic apostrophe splits", "don\xE2\x80\x99t", {"don", "t"}, "t"},
        {"digits and accents", "caf\xC3\xA9 42", {"caf\xC3\xA9", "42"}, "42"},
        {"combining mark stays in word", "cafe\xCC\x81", {"cafe\xCC\x81"}, "cafe\xCC\x81"},
        {"hyphen splits", "well-known", {"well", "known"}, "known"},
        {"empty", "", {}, ""},
        {"trailing apostrophe", "dogs'", {"dogs'"}, "dogs'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NgramModel::wordTokens(c.text), c.tokens);
        EXPECT_EQ(NgramModel::trailingWord(c.text), c.trailing);
    }
}


// At termination the shared model is saved only when it was loaded and learned something: an
// application that never used it must not read a large file just to find nothing to save.
TEST_F(NgramModelTest, TerminationSavesOnlyAModelThatWasLoaded)
{
    test::TestLoop loop;
    Environment::Override home({{"XDG_DATA_HOME", m_dir.path.string()}});
    test::resetSharedInstances();
    NgramModel::saveSharedIfDirty();
    EXPECT_FALSE(std::filesystem::exists(NgramModel::defaultFileURL())) << "nothing was made or written";

    NgramModel& shared = NgramModel::shared();
    std::string field;
    type(shared, field, "hello ");
    ASSERT_GT(shared.dirty(), 0);
    NgramModel::saveSharedIfDirty();
    EXPECT_EQ(shared.dirty(), 0);
    EXPECT_TRUE(std::filesystem::exists(NgramModel::defaultFileURL()));
    test::resetSharedInstances();
}

// A save never writes a file its own loader would refuse: past the limit, the least used contexts
// go first, the unigram table stays.
TEST_F(NgramModelTest, ASaveThatWouldPassTheLimitKeepsTheMostUsedContexts)
{
    constexpr std::size_t kLimit = 4096;
    {
        NgramModel m(file(), kLimit);
        std::string field = "start ";
        for (int i = 0; i < 300; ++i)
            type(m, field, "word" + std::to_string(i) + std::string(20, 'x') + " ");
        for (int i = 0; i < 5; ++i)
            type(m, field, "often used ");
        m.save();
        EXPECT_LE(std::filesystem::file_size(file()), kLimit);
    }
    NgramModel reloaded(file(), kLimit);
    EXPECT_FALSE(reloaded.grams().empty()) << "the file loads";
    EXPECT_GT(count(reloaded, "often", "used"), 0);
    EXPECT_TRUE(reloaded.grams().count(""));
    EXPECT_TRUE(std::filesystem::exists(file()));
}
// A stored file may hold any 64-bit count: sums, the bigram weight and learning stop at the
// limit instead of overflowing, so the answers stay those of very large counts.
TEST_F(NgramModelTest, CountsNearTheLimitSaturate)
{
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    NgramModel::Grams grams;
    grams[""] = {{"apple", kMax / 2}, {"apply", 1}, {"zeal", kMax}};
    grams["an"] = {{"apple", kMax / 2}};
    grams["see"] = {{"you", kMax}, {"them", kMax}};
    grams["see you"] = {{"soon", kMax}, {"later", kMax - 1}};
    writeFile(file(), NgramModel::encode(grams, {{"you", "you"}, {"them", "them"}, {"soon", "soon"}}));
    NgramModel m(file());
    ASSERT_EQ(m.grams().size(), 4u);

    struct Case { const char* name; std::optional<std::string> w1; std::string w2; std::string word; double confidence; };
    const Case next[] = {
        // The total stops at the limit: the winner's share of it is whole.
        {"bigram totals", std::nullopt, "see", "them", 0.7},
        {"trigram totals", "see", "you", "soon", 0.85},
    };
    for (const auto& c : next) {
        SCOPED_TRACE(c.name);
        const auto answer = m.bestNextWord(c.w1, c.w2);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->word, c.word);
        EXPECT_DOUBLE_EQ(answer->confidence, c.confidence);
    }
    // Three times the bigram count, added to the unigram count, stops at the limit too.
    const auto completion = m.complete("ap", std::string_view("an"));
    ASSERT_TRUE(completion);
    EXPECT_EQ(completion->suffix, "ple");
    EXPECT_DOUBLE_EQ(completion->confidence, 0.8);

    // Learning a word stored at the limit keeps it there.
    m.learnAccepted("zeal", "");
    EXPECT_EQ(count(m, "", "zeal"), kMax);

    // Pruning many contexts ranks them by their saturated totals: the largest stay.
    NgramModel::Grams many;
    many[""] = {{"z", 1}};
    for (int i = 0; i < 20000; ++i)
        many["c" + std::to_string(i)] = {{"z", 1}};
    for (int i = 0; i < 10; ++i)
        many["heavy" + std::to_string(i)] = {{"a", kMax}, {"b", kMax}};
    const auto manyPath = m_dir.path / "many.json";
    writeFile(manyPath, NgramModel::encode(many, {}));
    NgramModel big(manyPath);
    big.prune();
    EXPECT_EQ(big.grams().size(), 18000u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(big.grams().count("heavy" + std::to_string(i)), 1u) << i;

    // So does a save that must shed contexts to stay under its size limit.
    NgramModel::Grams some;
    some[""] = {{"z", 1}};
    for (int i = 0; i < 200; ++i)
        some["light" + std::to_string(i)] = {{"z", 2}};
    some["heavy"] = {{"a", kMax}, {"b", kMax}};
    const auto somePath = m_dir.path / "some.json";
    const std::string someBytes = NgramModel::encode(some, {});
    writeFile(somePath, someBytes);
    const std::size_t limit = someBytes.size() + 16;
    {
        NgramModel limited(somePath, limit);
        ASSERT_EQ(limited.grams().size(), some.size());
        limited.learnAccepted("alpha beta gamma delta epsilon", "");
    }
    NgramModel reloaded(somePath, limit);
    EXPECT_EQ(reloaded.grams().count("heavy"), 1u);
    EXPECT_LT(reloaded.grams().size(), some.size());
}

} // namespace
} // namespace veln
