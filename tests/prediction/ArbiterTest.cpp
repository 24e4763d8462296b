#include "prediction/Arbiter.h"
#include "prediction/NumericField.h"
#include "prediction/SystemPredictor.h"

#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/WordListSpellChecker.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

using Source = FoundationCandidate::Source;

// A simulated platform whose spell checker answers from a word list.
class SystemLayerTest : public ::testing::Test {
protected:
    SystemLayerTest()
        : m_platform(sim::SimPlatform::make())
    {
        SystemPredictor::resetCache();
        m_words = std::dynamic_pointer_cast<sim::WordListSpellChecker>(Platform::current().spellChecker);
    }
    ~SystemLayerTest() override { SystemPredictor::resetCache(); }

    ScopedPlatform m_platform;
    std::shared_ptr<sim::WordListSpellChecker> m_words;
};

TEST_F(SystemLayerTest, SystemCompletionsAndTheirMemo)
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

TEST_F(SystemLayerTest, ArbiterDecisions)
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

// A model text that opens with whitespace says the typed word is complete: its first word is a new
// word, never the end of the typed one.
TEST_F(SystemLayerTest, ArbiterTakesTheTypedWordAsCompleteAfterALeadingSpace)
{
    using D = Arbiter::Decision;
    m_words->setWords({"great", "greatcoat", "meet", "meeting", "would", "work", "next", "week"});
    const auto system = [](std::string text) {
        return std::optional<FoundationCandidate>(FoundationCandidate{std::move(text), 0.28, Source::system, true});
    };
    const auto personal = [](std::string text, double conf) {
        return std::optional<FoundationCandidate>(FoundationCandidate{std::move(text), conf, Source::personal, true});
    };
    struct Case { const char* name; std::optional<FoundationCandidate> f; std::string llm; std::string typed; D decision; };
    const Case cases[] = {
        {"complete word, next words follow", system("coat"), " meeting next week!", "great", D::useLLM},
        {"complete word, the model adds a word", system("ing"), " great meeting", "meet", D::useLLM},
        {"a line break ends the word too", system("coat"), "\nSee you", "great", D::useLLM},
        {"a tab ends the word too", system("coat"), "\tmeeting", "great", D::useLLM},
        {"the typed word is misspelt as it stands", system("uld"), " ulld", "wo", D::useFoundation},
        {"without the space the model's word is joined", system("coat"), "meeting", "great", D::useFoundation},
        {"joined and misspelt", system("uld"), "ulld", "wo", D::useFoundation},
        {"joined and right", system("uld"), "rk", "wo", D::useLLM},
        {"the user's completion against a complete word", personal("ing", 0.6), " great meeting", "meet", D::useFoundation},
        {"the user's completion below its threshold", personal("ing", 0.44), " great meeting", "meet", D::useLLM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Arbiter::decide(c.f, c.llm, c.typed), c.decision);
    }
}

TEST(NumericFieldTest, LastNonEmptyLineMostlyDigits)
{
    struct Case { const char* text; bool numeric; };
    const Case cases[] = {
        {"12345", true}, {"12", false}, {"555-1234", true}, {"Call 555-1234", false},
        {"ab 12", false}, {"a12", false}, {"abc1234", false}, {"ab123456", true},
        {"Dear Bo,\n4242 4242 4242\n\n", true}, {"Dear Bo,\n4242 4242 4242\n  ", false},
        {"4242\nDear Bo", false}, {"", false},
        {"\xD9\xA1\xD9\xA2\xD9\xA3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NumericField::isNumericField(c.text), c.numeric);
    }
}

} // namespace
} // namespace veln
