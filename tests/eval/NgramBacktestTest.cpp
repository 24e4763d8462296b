#include "eval/BacktestCorpus.h"
#include "eval/NgramBacktest.h"

#include "base/Environment.h"
#include "base/Text.h"
#include "prediction/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace veln {
namespace {

std::string repeat(const std::string& s, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += s;
    return out;
}

class NgramBacktestTest : public ::testing::Test {
protected:
    // Runs the backtest on `corpus` written to a file (or the built-in corpus when nothing is given).
    std::int32_t runOn(const std::optional<std::string>& corpus, std::string& output)
    {
        std::map<std::string, std::string> env{{"TMPDIR", m_tmp.path.string()}, {"TARNO_BACKTEST", ""}};
        if (corpus) {
            std::ofstream(corpusPath(), std::ios::binary) << *corpus;
            env["TARNO_BACKTEST_FILE"] = corpusPath().string();
        }
        Environment::Override override(env);
        std::ostringstream out;
        const std::int32_t status = NgramBacktest::run(out);
        output = out.str();
        return status;
    }

    std::filesystem::path corpusPath() const { return m_files.path / "corpus.txt"; }

    bool scratchLeft() const
    {
        return std::filesystem::directory_iterator(m_tmp.path) != std::filesystem::directory_iterator();
    }

    test::TempFolder m_tmp;
    test::TempFolder m_files;
};

TEST_F(NgramBacktestTest, ReportOfARepetitiveFile)
{
    std::string output;
    ASSERT_EQ(runOn(repeat("see you soon. ", 20), output), 0);
    const std::string expected =
        "== VELN NGRAM BACKTEST \xE2\x80\x94 corpus: " + corpusPath().string() + " ==\n"
        "\n"
        "CORPUS: 60 words, 59 scored next-word positions\n"
        "\n"
        "NEXT-WORD\n"
        "  coverage  : 88.1%  (offered a confident suggestion)\n"
        "  precision : 100.0%  (of those, matched the real next word)\n"
        "\n"
        "COMPLETION (type 3 chars of a \xE2\x89\xA5" "5-char word)\n"
        "  hit-rate  : \xE2\x80\x94\n"
        "  keystrokes saved: \xE2\x80\x94 of all chars in \xE2\x89\xA5" "5-char words\n"
        "\n"
        "LEARNING CURVE (does it get more 'yours'?)\n"
        "  first third: coverage 63.2%, precision 100.0%\n"
        "  last  third: coverage 100.0%, precision 100.0%\n"
        "\n"
        "(Numbers reflect this corpus's repetition; real per-user numbers vary. The signal\n"
        " to watch is the learning curve \xE2\x80\x94 precision/coverage rising as it learns you.)\n";
    EXPECT_EQ(output, expected);
    EXPECT_FALSE(scratchLeft());
}

TEST_F(NgramBacktestTest, CompletionsAndLearningCurve)
{
    std::string output;
    ASSERT_EQ(runOn(repeat("meeting tomorrow. ", 26), output), 0);
    // 52 words of 7 and 8 characters: every word after its first sighting completes from 3 letters.
    EXPECT_NE(output.find("CORPUS: 52 words, 51 scored next-word positions\n"), std::string::npos) << output;
    EXPECT_NE(output.find("  coverage  : 90.2%  (offered"), std::string::npos) << output;
    EXPECT_NE(output.find("  hit-rate  : 96.2%\n"), std::string::npos) << output;
    EXPECT_NE(output.find("  keystrokes saved: 57.7% of all"), std::string::npos) << output;
    EXPECT_NE(output.find("  first third: coverage 70.6%, precision 100.0%\n"), std::string::npos) << output;
}

TEST_F(NgramBacktestTest, CorpusSizeLimitsAndFallbacks)
{
    struct Case { const char* name; std::optional<std::string> corpus; std::int32_t status; std::string contains; bool curve; };
    const Case cases[] = {
        {"50 words are too few", repeat("see you soon. ", 16) + "see you", 2, "corpus too small (50 words)\n", false},
        {"51 words run", repeat("see you soon. ", 17), 0, "CORPUS: 51 words, 50 scored", true},
        {"numbers are words but never scored", repeat("see you soon. ", 20) + "42 ", 0, "CORPUS: 61 words, 59 scored", true},
        {"32 scored positions have no curve", repeat("see you soon. ", 11) + "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18", 0,
         "CORPUS: 51 words, 32 scored", false},
        {"33 scored positions have a curve", repeat("see you soon. ", 11) + "see 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17", 0,
         "CORPUS: 51 words, 33 scored", true},
        {"empty file", std::string(), 2, "corpus too small (0 words)\n", false},
        {"invalid utf-8 falls back to the built-in corpus", std::string("see \xFF you"), 0,
         "built-in personal-writing corpus ==\n\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output;
        EXPECT_EQ(runOn(c.corpus, output), c.status);
        EXPECT_NE(output.find(c.contains), std::string::npos) << output;
        EXPECT_EQ(output.find("LEARNING CURVE") != std::string::npos, c.curve);
        if (c.status == 2) {
            EXPECT_EQ(output.find("CORPUS:"), std::string::npos) << "nothing follows the too-small line";
        }
        EXPECT_FALSE(scratchLeft()) << "the scratch model file is removed on every path";
    }
}

TEST_F(NgramBacktestTest, BuiltInCorpusRunsTheFullReport)
{
    const auto corpus = BacktestCorpus::builtIn();
    EXPECT_EQ(text::graphemeCount(corpus), 3520u);
    std::string output;
    ASSERT_EQ(runOn(std::nullopt, output), 0);
    const std::string words = std::to_string(NgramBacktest::tokenizePairs(corpus).size());
    EXPECT_EQ(output.rfind("== VELN NGRAM BACKTEST \xE2\x80\x94 built-in personal-writing corpus ==\n\nCORPUS: " + words
                               + " words, ",
                           0),
              0u)
        << output;
    EXPECT_NE(output.find("LEARNING CURVE"), std::string::npos);
    EXPECT_FALSE(scratchLeft());
}

TEST_F(NgramBacktestTest, MissingFileFallsBackToTheBuiltInCorpus)
{
    Environment::Override override({{"TMPDIR", m_tmp.path.string()}, {"TARNO_BACKTEST_FILE", "/nonexistent/corpus.txt"}});
    std::ostringstream out;
    EXPECT_EQ(NgramBacktest::run(out), 0);
    EXPECT_EQ(out.str().rfind("== VELN NGRAM BACKTEST \xE2\x80\x94 built-in personal-writing corpus ==\n\n", 0), 0u);
}

TEST(NgramBacktestTokenizeTest, PairsOfWordsAndSeparators)
{
    using P = NgramBacktest::Pair;
    struct Case { const char* name; std::string text; std::vector<P> pairs; };
    const Case cases[] = {
        {"plain", "Hi there, Bo.", {{"Hi", " "}, {"there", ", "}, {"Bo", "."}}},
        {"leading separators dropped", "  ...Hi", {{"Hi", ""}}},
        {"ascii apostrophe inside a word", "don't go", {{"don't", " "}, {"go", ""}}},
        {"typographic apostrophe splits", "don\xE2\x80\x99t go", {{"don", "\xE2\x80\x99"}, {"t", " "}, {"go", ""}}},
        {"digits are words", "room 42!", {{"room", " "}, {"42", "!"}}},
        {"accents stay in the word", "caf\xC3\xA9 ok", {{"caf\xC3\xA9", " "}, {"ok", ""}}},
        {"only separators", " .. ", {}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NgramBacktest::tokenizePairs(c.text), c.pairs);
    }
}

} // namespace
} // namespace veln
