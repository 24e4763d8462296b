#include "prediction/Arbiter.h"
#include "prediction/FoundationPredictor.h"
#include "prediction/NgramModel.h"
#include "prediction/NumericField.h"
#include "prediction/SystemPredictor.h"

#include "platform/Platform.h"
#include "platform/sim/WordListSpellChecker.h"
#include "prediction/TempFolder.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

using Source = FoundationCandidate::Source;

class InstantLayerTest : public ::testing::Test {
protected:
    InstantLayerTest()
        : m_platform(Platform::makeSimulated())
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
}

TEST_F(InstantLayerTest, SystemCompletionsAndTheirMemo)
{
    m_words->setWords({"Paris", "park", "pa", "parking", "parked", "partner", "party", "past", "path", "pattern",
                       "paul", "pause", "pay"});
    struct Case { const char* name; std::string partial; std::string text; std::size_t max; std::vector<std::string> out; };
    const Case cases[] = {
        {"one letter never", "x", "x", 5, {}},
        {"own capitals, shorter words dropped", "pa", "to pa", 5, {"ris", "rk", "rking", "rked", "rtner"}},
        {"only twice max examined", "pa", "we pa", 2, {"ris", "rk"}},
        {"typed capitals", "PA", "PA", 3, {"ris", "rk", "rking"}},
        {"partial longer than the window", std::string(90, 'p'), std::string(90, 'p'), 5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemPredictor::completions(c.partial, c.text, c.max), c.out);
    }
    const int asked = m_words->completionRequests();
    EXPECT_EQ(SystemPredictor::completions("pa", "the pa", 5).size(), 5u);
    EXPECT_EQ(SystemPredictor::completions("pa", "the pa", 5).size(), 5u);
    EXPECT_EQ(m_words->completionRequests(), asked + 1) << "the same key is answered from the memo";
    SystemPredictor::completions("pat", "the pat", 5);
    EXPECT_EQ(m_words->completionRequests(), asked + 2);
}

TEST_F(InstantLayerTest, ArbiterDecisions)
{
    using D = Arbiter::Decision;
    const auto personal = [](std::string text, double conf, bool completion) {
        return std::optional<FoundationCandidate>(FoundationCandidate{std::move(text), conf, Source::personal, completion});
    };
    const auto system = [](std::string text) {
        return std::optional<FoundationCandidate>(FoundationCandidate{std::move(text), 0.28, Source::system, true});
    };
    struct Case { const char* name; std::optional<FoundationCandidate> f; std::optional<std::string> llm; std::string typed; D decision; };
    const Case cases[] = {
        {"no model text, candidate at 0.15", personal(" x", 0.15, false), std::nullopt, "", D::useFoundation},
        {"no model text, candidate at 0.149", personal(" x", 0.149, false), std::nullopt, "", D::showNothing},
        {"empty model text counts as none", personal(" x", 0.5, false), std::string(), "", D::useFoundation},
        {"nothing at all", std::nullopt, std::nullopt, "", D::showNothing},
        {"model text alone", std::nullopt, std::string(" at noon"), "", D::useLLM},
        {"next word agrees", personal(" meeting", 0.55, false), std::string("meeting at noon"), "", D::useLLM},
        {"next word differs", personal(" meeting", 0.55, false), std::string("call tomorrow"), "", D::useFoundation},
        {"next word below threshold", personal(" meeting", 0.54, false), std::string("call tomorrow"), "", D::useLLM},
        {"completion agrees", personal("ting", 0.45, true), std::string("ting at noon"), "mee", D::useLLM},
        {"completion differs", personal("ting", 0.45, true), std::string("t you there"), "mee", D::useFoundation},
        {"completion below threshold", personal("ting", 0.44, true), std::string("t you"), "mee", D::useLLM},
        {"completion agrees past punctuation", personal("ting", 0.6, true), std::string("ting, then"), "Mee", D::useLLM},
        {"model misspells, system right", system("uld"), std::string("ulld"), "wo", D::useFoundation},
        {"model spells right", system("uld"), std::string("rk"), "wo", D::useLLM},
        {"both misspelt", system("uldd"), std::string("ulld"), "wo", D::useLLM},
        {"system needs typed text", system("uld"), std::string("ulld"), "", D::useLLM},
        {"system next word never wins", std::optional<FoundationCandidate>(FoundationCandidate{" would", 0.9, Source::system, false}),
         std::string("could"), "", D::useLLM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Arbiter::decide(c.f, c.llm, c.typed), c.decision);
    }
    EXPECT_EQ(Arbiter::firstWord("  \"Hello,\" she said"), "hello");
    EXPECT_EQ(Arbiter::firstWord("   "), "");
    for (auto d : {D::useLLM, D::useFoundation, D::showNothing})
        EXPECT_EQ(Arbiter::fromString(Arbiter::toString(d)), d);
}

TEST(NumericFieldTest, LastNonEmptyLineMostlyDigits)
{
    struct Case { const char* text; bool numeric; };
    const Case cases[] = {
        {"12345", true}, {"12", false}, {"555-1234", true}, {"Call 555-1234", false},
        {"ab 12", false}, {"a12", false}, {"abc1234", false}, {"ab123456", true},
        {"Dear Bo,\n4242 4242 4242\n\n  ", true}, {"4242\nDear Bo", false}, {"", false},
        {"\xD9\xA1\xD9\xA2\xD9\xA3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NumericField::isNumericField(c.text), c.numeric);
    }
}

} // namespace
} // namespace veln
