#include "prediction/CorrectionLearner.h"

#include "base/AtomicFile.h"
#include "base/Environment.h"
#include "context/ActivityStream.h"
#include "support/TestLoop.h"
#include "prediction/LogCapture.h"
#include "prediction/NgramModel.h"
#include "prediction/TempFolder.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

#include <sys/stat.h>

namespace veln {
namespace {

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CorrectionLearnerTest : public ::testing::Test {
protected:
    CorrectionLearnerTest()
        : m_env({{"XDG_STATE_HOME", (m_dir.path / "state").string()}, {"XDG_DATA_HOME", (m_dir.path / "data").string()}})
    {
        test::resetSharedInstances();
    }
    ~CorrectionLearnerTest() override { ActivityStream::resetShared(); }

    std::filesystem::path file() const { return m_dir.path / "corrections.json"; }

    // Types `keys` into `field` one key at a time; '<' deletes the last character.
    static void type(CorrectionLearner& l, std::string& field, std::string_view keys)
    {
        for (char k : keys) {
            if (k == '<')
                field.pop_back();
            else
                field += k;
            l.observe(field);
        }
    }

    test::TempFolder m_dir;
    Environment::Override m_env;
    test::TestLoop m_loop;
};

TEST_F(CorrectionLearnerTest, LearnsOnlyPlausibleCorrectionsOfOneWord)
{
    using Pair = std::pair<std::string, std::string>;
    struct Case { const char* name; std::string keys; std::optional<Pair> learned; };
    const Case cases[] = {
        {"transposed letters", "teh<<he ", Pair{"teh", "the"}},
        {"finished by an apostrophe", "recieve<<<<eive'", Pair{"recieve", "receive"}},
        {"capitals kept as typed", "Teh<<he.", Pair{"Teh", "The"}},
        {"whole word deleted and retyped", "teh<<<the ", std::nullopt},
        {"truncation is no correction", "thee< ", std::nullopt},
        {"too short", "ot<n ", std::nullopt},
        {"no edit", "the ", std::nullopt},
        {"short word allows two edits", "tabel<<<ble ", Pair{"tabel", "table"}},
        {"short word refuses three", "taxxx<<<ble ", std::nullopt},
        {"seven letters allow two edits", "exampel<<le ", Pair{"exampel", "example"}},
        {"seven letters refuse three", "exaxxxe<<<<mple ", std::nullopt},
        {"nine letters allow three", "nxcxssxry<<<<<<<<ecessary ", Pair{"nxcxssxry", "necessary"}},
        {"nine letters refuse four", "nxcxssxrx<<<<<<<<ecessary ", std::nullopt},
        {"word left unfinished", "teh<<he", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file());
        CorrectionLearner l(file());
        std::string field = "Hello ";
        l.observe(field);
        test::LogCapture log;
        type(l, field, c.keys);
        if (!c.learned) {
            EXPECT_TRUE(l.map().empty());
            EXPECT_TRUE(log.lines().empty());
            continue;
        }
        ASSERT_EQ(l.map().size(), 1u);
        const auto& [key, entry] = *l.map().begin();
        std::string lowered = c.learned->first;
        for (char& ch : lowered)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(key, lowered);
        EXPECT_EQ(entry, (CorrectionLearner::Entry{c.learned->second, 1}));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"correction learned: " + c.learned->first + " \xE2\x86\x92 "
                                                        + c.learned->second + " (\xC3\x97" "1)"});
        const auto& feed = ActivityStream::shared().entries.get();
        ASSERT_FALSE(feed.empty());
        EXPECT_EQ(feed.back().icon, "\xE2\x9C\x8F\xEF\xB8\x8F");
        EXPECT_EQ(feed.back().line, "Corrected \xE2\x80\x9C" + c.learned->first + "\xE2\x80\x9D \xE2\x86\x92 \xE2\x80\x9C"
                                        + c.learned->second + "\xE2\x80\x9D");
        // A second boundary completes nothing again.
        type(l, field, " ");
        EXPECT_EQ(l.map().begin()->second.count, 1);
    }
}

TEST_F(CorrectionLearnerTest, PlausibilityRules)
{
    struct Case { const char* name; const char* wrong; const char* right; bool plausible; };
    const Case cases[] = {
        {"transposition", "teh", "the", true},
        {"different first letter", "hte", "the", false},
        {"case only", "The", "the", false},
        {"first letter compared caselessly", "Teh", "the", true},
        {"extension", "the", "thee", false},
        {"two letters", "te", "to", false},
        {"accents count as characters", "cafe\xCC\x81s", "caf\xC3\xA9", false},
        {"composed and decomposed are equal", "re\xCC\x81sume\xCC\x81", "r\xC3\xA9sum\xC3\xA9s", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CorrectionLearner::isCorrection(c.wrong, c.right), c.plausible);
    }
    EXPECT_EQ(CorrectionLearner::editDistance("re\xCC\x81sume\xCC\x81", "r\xC3\xA9sum\xC3\xA9"), 0u);
    EXPECT_EQ(CorrectionLearner::editDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(CorrectionLearner::editDistance("", "abc"), 3u);
}

TEST_F(CorrectionLearnerTest, HintsNeedACorrectionSeenTwice)
{
    CorrectionLearner l(file());
    std::string field = "I saw ";
    l.observe(field);
    type(l, field, "teh<<he ");
    EXPECT_EQ(l.hint("I saw teh"), std::nullopt) << "a count of 1 is not enough";
    EXPECT_EQ(l.lexicon(24), std::vector<std::string>{});
    type(l, field, "teh<<he ");
    EXPECT_EQ(l.map().at("teh").count, 2);
    type(l, field, "recieve<<<<eive ");
    type(l, field, "recieve<<<<eive ");
    type(l, field, "recieve<<<<eive ");

    struct Case { const char* name; const char* left; std::optional<std::string> hint; };
    const Case cases[] = {
        {"meant word", "I saw teh", "The user means \"the\" (often mistypes \"teh\")."},
        {"meant word any case", "I saw TEH", "The user means \"the\" (often mistypes \"TEH\")."},
        {"lexicon completion", "to recei", "The user often writes \"receive\"."},
        {"word already right", "to receive", std::nullopt},
        {"ends with a space", "teh ", std::nullopt},
        {"one letter", "I saw t", std::nullopt},
        {"unknown word", "hello", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(l.hint(c.left), c.hint);
    }
    EXPECT_EQ(l.lexicon(24), (std::vector<std::string>{"receive", "the"}));
    EXPECT_EQ(l.lexicon(1), (std::vector<std::string>{"receive"}));
    EXPECT_EQ(l.correction("Recieve"), std::string("receive"));
}

TEST_F(CorrectionLearnerTest, FileIsRewrittenAndBoundedAndSurvivesRestart)
{
    {
        CorrectionLearner l(file());
        std::string field;
        type(l, field, "teh<<he ");
        EXPECT_EQ(nlohmann::json::parse(readFile(file())),
                  nlohmann::json::parse(R"({"teh":{"right":"the","count":1}})"));
    }
    CorrectionLearner reloaded(file());
    EXPECT_EQ(reloaded.map().at("teh"), (CorrectionLearner::Entry{"the", 1}));

    nlohmann::json full = nlohmann::json::object();
    for (int i = 0; i < 500; ++i)
        full["wrong" + std::to_string(i)] = {{"right", "right" + std::to_string(i)}, {"count", i < 100 ? 2 : 3}};
    std::ofstream(file(), std::ios::trunc) << full.dump();
    CorrectionLearner l(file());
    ASSERT_EQ(l.map().size(), 500u);
    std::string field;
    type(l, field, "teh<<he ");
    EXPECT_EQ(l.map().size(), 400u);
    EXPECT_EQ(l.map().count("wrong499"), 1u);
    EXPECT_EQ(l.map().count("teh"), 0u) << "the new entry has the lowest count";
    EXPECT_EQ(nlohmann::json::parse(readFile(file())).size(), 400u);

    struct Bad { const char* name; std::string bytes; };
    const Bad bad[] = {
        // Well formed, but nested past the reader's depth limit.
        {"nested too deep", R"({"teh":{"right":"the","count":2,"more":)" + std::string(300, '[') + std::string(300, ']')
                                + "}}"},
        {"entry without count", R"({"teh":{"right":"the"}})"},
        {"entry without right", R"({"teh":{"count":2}})"},
        {"count of wrong type", R"({"teh":{"right":"the","count":"2"}})"},
        {"not json", "teh=the"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        test::TempFolder dir;
        std::ofstream(dir.path / "corrections.json") << b.bytes;
        CorrectionLearner broken(dir.path / "corrections.json");
        EXPECT_TRUE(broken.map().empty());
        EXPECT_FALSE(std::filesystem::exists(dir.path / "corrections.json")) << "kept aside, not overwritten later";
    }
}

// The support folder holds what the user typed: found open to others, the first learner to use it
// closes it.
TEST_F(CorrectionLearnerTest, TheLearnersCloseAnOpenSupportFolder)
{
    struct Case { const char* name; std::function<void()> firstUse; };
    const Case cases[] = {
        {"corrections", [] { (void)CorrectionLearner::shared(); }},
        {"personal words", [] { (void)NgramModel::shared(); }},
    };
    const auto folder = m_dir.path / "data" / "Tarno";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::resetSharedInstances();
        std::filesystem::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        c.firstUse();
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    test::resetSharedInstances();
}

TEST_F(CorrectionLearnerTest, InterruptedWriteKeepsThePreviousFile)
{
    CorrectionLearner l(file());
    std::string field;
    type(l, field, "teh<<he ");
    const std::string before = readFile(file());
    {
        AtomicFile::ScopedWriteFault fault(AtomicFile::WriteStage::rename);
        type(l, field, "recieve<<<<eive ");
    }
    EXPECT_EQ(l.map().size(), 2u) << "the correction stays in memory";
    EXPECT_EQ(readFile(file()), before);
    CorrectionLearner reloaded(file());
    EXPECT_EQ(reloaded.map().size(), 1u);
    type(l, field, "wierd<<<eird ");
    EXPECT_EQ(CorrectionLearner(file()).map().size(), 3u) << "the next correction writes the whole map";
}

TEST_F(CorrectionLearnerTest, TrailingWordUsesLettersNumbersAndApostrophe)
{
    struct Case { const char* text; const char* word; };
    const Case cases[] = {
        {"I saw teh", "teh"}, {"don't", "don't"}, {"end.", ""}, {"", ""},
        {"x caf\xC3\xA9", "caf\xC3\xA9"}, {"room 42", "42"}, {"well-known", "known"},
        {"it\xE2\x80\x99s", "s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CorrectionLearner::trailingWord(c.text), c.word);
    }
    EXPECT_EQ(CorrectionLearner::trailingWord(std::string(100, 'a') + " " + std::string(300, 'b')), std::string(300, 'b'));
}

} // namespace
} // namespace veln
