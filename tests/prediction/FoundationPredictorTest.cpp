#include "prediction/FoundationPredictor.h"
#include "prediction/NgramModel.h"
#include "prediction/SystemPredictor.h"

#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/WordListSpellChecker.h"
#include "prediction/TempFolder.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

using Source = FoundationCandidate::Source;

class InstantLayerTest : public ::testing::Test {
protected:
    InstantLayerTest()
        : m_platform(sim::SimPlatform::make())
    {
        SystemPredictor::resetCache();
        m_words = std::dynamic_pointer_cast<sim::WordListSpellChecker>(Platform::current().spellChecker);
    }
    ~InstantLayerTest() override { SystemPredictor::resetCache(); }

    // Teaches the model `times` readings of a text typed and finished by a space.
    void learn(const std::string& text, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            m_ngram.resetPrevLeft();
            for (std::size_t k = 1; k <= text.size(); ++k)
                m_ngram.observe(text.substr(0, k));
        }
    }

    FoundationPredictor predictor(std::string profile = "My name is Nora and I design bikes.",
                                  WritingIntentDecision intent = {})
    {
        return FoundationPredictor(
            m_ngram, [profile] { return profile; }, [intent](std::string_view) { return intent; });
    }

    static TypingContext context(std::string left, std::string right = "")
    {
        TypingContext c;
        c.leftText = std::move(left);
        c.rightText = std::move(right);
        return c;
    }

    test::TempFolder m_dir;
    ScopedPlatform m_platform;
    NgramModel m_ngram{m_dir.path / "ngram.json"};
    std::shared_ptr<sim::WordListSpellChecker> m_words;
};

TEST_F(InstantLayerTest, UsersOwnNameAfterMyNameIs)
{
    struct Case {
        const char* name;
        std::string left;
        std::optional<FoundationCandidate> expected;
    };
    const Case cases[] = {
        {"name after the space", "Hi, my name is ", FoundationCandidate{"Nora", 0.95, Source::personal, false}},
        {"space added after the phrase", "Hi, my name is", std::nullopt},
        {"rest of a started name", "my name is No", FoundationCandidate{"ra", 0.95, Source::personal, false}},
        {"typed name caselessly", "my name is nO", FoundationCandidate{"ra", 0.95, Source::personal, false}},
        {"other name started", "my name is Nx", std::nullopt},
        {"short form", "name's ", FoundationCandidate{"Nora", 0.95, Source::personal, false}},
        {"surname is not an introduction", "surname is ", std::nullopt},
        {"whole name typed", "my name is Nora", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(predictor().best(context(c.left)), c.expected);
    }
    EXPECT_EQ(predictor("").best(context("my name is ")), std::nullopt) << "no profile, no name";
    EXPECT_EQ(predictor("I design bikes").best(context("my name is ")), std::nullopt) << "no name in profile";
}

TEST_F(InstantLayerTest, StoriesDoNotGetTheUsersName)
{
    struct Case { const char* name; double confidence; WritingIntent intent; bool named; };
    const Case cases[] = {
        {"fiction at 0.35", 0.35, WritingIntent::creativeFiction, false},
        {"fiction at 0.34", 0.34, WritingIntent::creativeFiction, true},
        {"other intent sure", 0.9, WritingIntent::selfIntroduction, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WritingIntentDecision d;
        d.intent = c.intent;
        d.confidence = c.confidence;
        const auto r = predictor("My name is Nora.", d).best(context("The girl said: my name is "));
        EXPECT_EQ(r.has_value() && r->text == "Nora", c.named);
    }
}

TEST_F(InstantLayerTest, NameVetoDropsCandidatesThatAreTheUsersName)
{
    learn("his surname is Nora ", 3);
    learn("his surname is nora ", 1);
    EXPECT_EQ(predictor().best(context("my surname is ")), std::nullopt) << "the n-gram answer is the user's name";
    const auto other = predictor("My name is Ada.").best(context("my surname is "));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->text, "nora");
    EXPECT_FALSE(other->isCompletion);

    learn("his surname is Norberg ", 3);
    learn("his surname is Norberg ", 3);
    // A completion compares only its rest with the name: "berg" is not "nora".
    const auto completion = predictor().best(context("my surname is Nor"));
    ASSERT_TRUE(completion);
    EXPECT_TRUE(completion->isCompletion);
}

TEST_F(InstantLayerTest, NextWordsAndCompletions)
{
    learn("see you soon ", 3);
    learn("I think ", 2);
    struct Case { const char* name; std::string left; std::string right; std::optional<std::string> text; bool completion; Source source; };
    const Case cases[] = {
        {"next word needs its space", "see you,", "", " soon", false, Source::personal},
        {"no space after a space", "see you ", "", "soon", false, Source::personal},
        {"no space after an opening quote", "see you \"", "", "soon", false, Source::personal},
        {"one letter asks for the next word", "I think t", "", std::nullopt, false, Source::personal},
        {"personal completion", "see you so", "", "on", true, Source::personal},
        {"system completion", "we can acc", "", "ommodate", true, Source::system},
        {"caret inside a word", "see you so", "rt of", std::nullopt, true, Source::personal},
        {"caret before an apostrophe", "see you so", "'s", std::nullopt, true, Source::personal},
        {"caret before a comma", "see you so", ", then", "on", true, Source::personal},
        {"numeric field", "12345", "", std::nullopt, false, Source::personal},
        {"nothing known", "zzz qqq ", "", std::nullopt, false, Source::personal},
        {"a new line follows no word of the line before", "see you\n", "", std::nullopt, false, Source::personal},
        {"nor after a carriage return", "see you\r", "", std::nullopt, false, Source::personal},
        {"nor after a line separator", "see you\u2028", "", std::nullopt, false, Source::personal},
        {"the new line's own words count", "Dear Ann,\nsee you ", "", "soon", false, Source::personal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = predictor().best(context(c.left, c.right));
        ASSERT_EQ(r.has_value(), c.text.has_value());
        if (!r)
            continue;
        EXPECT_EQ(r->text, *c.text);
        EXPECT_EQ(r->isCompletion, c.completion);
        EXPECT_EQ(r->source, c.source);
        if (c.source == Source::system) {
            EXPECT_DOUBLE_EQ(r->confidence, 0.28);
        }
    }
    // "I think t": the tokens end in "t", whose bigram table is empty.
    learn("what t is ", 3);
    const auto r = predictor().best(context("what t"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->text, " is");
}

TEST_F(InstantLayerTest, SpacingAndLastWords)
{
    struct Case { std::string left; std::string out; };
    const Case cases[] = {
        {"", "w"}, {"a ", "w"}, {"a\n", "w"}, {"a\t", "w"}, {"(", "w"}, {"[", "w"}, {"{", "w"},
        {"\"", "w"}, {"'", "w"}, {"\xE2\x80\x9C", "w"}, {"\xE2\x80\x98", "w"}, {"-", "w"}, {"/", "w"},
        {"a", " w"}, {"a.", " w"}, {"a,", " w"}, {")", " w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        EXPECT_EQ(FoundationPredictor::spaced("w", c.left), c.out);
    }
    using Pair = std::pair<std::optional<std::string>, std::optional<std::string>>;
    EXPECT_EQ(FoundationPredictor::lastTwoWords(""), (Pair{std::nullopt, std::nullopt}));
    EXPECT_EQ(FoundationPredictor::lastTwoWords("hi!"), (Pair{std::nullopt, "hi"}));
    EXPECT_EQ(FoundationPredictor::lastTwoWords("a b, c "), (Pair{"b", "c"}));
    EXPECT_EQ(FoundationPredictor::lastTwoWords("old " + std::string(130, ' ') + "new"), (Pair{std::nullopt, "new"}))
        << "only the last 120 characters count";
    EXPECT_EQ(FoundationPredictor::lastTwoWords("see you\nsoon"), (Pair{std::nullopt, "soon"}))
        << "only the caret's line counts";
}

} // namespace
} // namespace veln
