#include "eval/InstantBacktest.h"

#include "base/Environment.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/WordListSpellChecker.h"
#include "prediction/SystemPredictor.h"
#include "prediction/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace veln {
namespace {

class InstantBacktestTest : public ::testing::Test {
protected:
    InstantBacktestTest()
        : m_platform(sim::SimPlatform::make())
    {
        m_words = std::dynamic_pointer_cast<sim::WordListSpellChecker>(Platform::current().spellChecker);
    }
    ~InstantBacktestTest() override { SystemPredictor::resetCache(); }

    InstantBacktest::Figures replay(std::string_view text)
    {
        return InstantBacktest::replay(text, m_tmp.path / "model.json");
    }

    bool scratchLeft() const
    {
        return std::filesystem::directory_iterator(m_tmp.path) != std::filesystem::directory_iterator();
    }

    test::TempFolder m_tmp;
    ScopedPlatform m_platform;
    std::shared_ptr<sim::WordListSpellChecker> m_words;
};

TEST_F(InstantBacktestTest, TabTakesOnlyTheTextsOwnNextWord)
{
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string text;
        std::size_t keystrokes;
        std::size_t shown;
        std::size_t accepted;
    };
    const Case cases[] = {
        // "t" gets nothing (one letter), "to" the ghost "morrow", which Tab takes.
        {"completion taken", {"tomorrow"}, "tomorrow", 3, 1, 1},
        // The ghost shows at "to" ... "tomorro" but the word goes on past it.
        {"word goes on past the ghost", {"tomorrow"}, "tomorrows", 9, 6, 0},
        {"other word in the text", {"tomorrow"}, "tonight", 7, 1, 0},
        {"no completions at all", {}, "tomorrow", 8, 0, 0},
        // After the Tab the space is typed; "ne" then gets "xt" from the list.
        {"two words", {"tomorrow", "next"}, "tomorrow next", 3 + 1 + 3, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_words->setWords(c.words);
        SystemPredictor::resetCache();
        const auto f = replay(c.text);
        EXPECT_EQ(f.characters, c.text.size());
        EXPECT_EQ(f.keystrokes, c.keystrokes);
        EXPECT_EQ(f.saved(), c.text.size() - c.keystrokes);
        EXPECT_EQ(f.shown, c.shown);
        EXPECT_EQ(f.accepted, c.accepted);
        EXPECT_EQ(f.acceptedSystemCompletions, c.accepted);
        EXPECT_FALSE(scratchLeft());
    }
}

TEST_F(InstantBacktestTest, RepeatedPhrasesAreLearnedAndTakenAsNextWords)
{
    m_words->setWords({});
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "see you at the station. ";
    const auto f = replay(text);
    // Nothing is known at first; once learned, the next words come from the personal model.
    EXPECT_GT(f.acceptedNextWords, 10u);
    EXPECT_EQ(f.acceptedSystemCompletions, 0u);
    EXPECT_LT(f.keystrokes, f.characters);
    EXPECT_EQ(f.keystrokes + f.saved(), f.characters);
    EXPECT_FALSE(scratchLeft());
}

TEST_F(InstantBacktestTest, ReportPerTextAndUnreadableFiles)
{
    m_words->setWords({"tomorrow"});
    const auto good = m_tmp.path / "good.txt";
    std::ofstream(good, std::ios::binary) << "tomorrow";
    const auto bad = m_tmp.path / "bad.txt";
    std::ofstream(bad, std::ios::binary) << "\xFF\xFE";
    Environment::Override env({{"TMPDIR", (m_tmp.path / "scratch").string()}});
    std::filesystem::create_directories(m_tmp.path / "scratch");

    std::ostringstream out;
    EXPECT_EQ(InstantBacktest::run(good.string() + ":" + bad.string(), out), 2);
    EXPECT_EQ(out.str(), "== VELN INSTANT BACKTEST ==\n"
                         "\n"
                         "TEXT: " + good.string() + "\n"
                         "  keystrokes : 3 for 8 characters, 5 saved (62.5%)\n"
                         "  suggestions: 1 shown, 1 accepted (100.0%)\n"
                         "  accepted   : 0 next words, 0 personal completions, 1 system completions\n"
                         "\n"
                         "TEXT: " + bad.string() + "\n"
                         "  unreadable (not a UTF-8 text file)\n");
    EXPECT_TRUE(std::filesystem::is_empty(m_tmp.path / "scratch"));
}

} // namespace
} // namespace veln
