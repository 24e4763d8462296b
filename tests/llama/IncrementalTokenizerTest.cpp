// Tokenizing typed text in parts on the tiny model's byte-pair tokenizer: whatever the edit, the
// answer must be the full tokenization, and ordinary typing must tokenize only the end again.
#include "prediction/IncrementalTokenizer.h"
#include "prediction/LlamaCpp.h"
#include "support/TinyModels.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace veln {
namespace {

// The real model, but claiming a tokenizer that may not be split.
class UnsplittableModel final : public LlamaModel {
public:
    explicit UnsplittableModel(const LlamaModel& inner) : m_inner(inner) {}
    std::vector<LlamaToken> tokenize(std::string_view text, bool addSpecial) const override
    {
        return m_inner.tokenize(text, addSpecial);
    }
    std::string piece(LlamaToken token) const override { return m_inner.piece(token); }
    bool isEndOfGeneration(LlamaToken token) const override { return m_inner.isEndOfGeneration(token); }
    std::int32_t vocabularySize() const override { return m_inner.vocabularySize(); }
    std::unique_ptr<LlamaContext> newContext(const LlamaContextOptions&) override { return nullptr; }

private:
    const LlamaModel& m_inner;
};

class IncrementalTokenizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = runtime.loadModel(TinyModels::kRandomPath);
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(model->tokensBreakAtWordSpaces());
    }

    LlamaCpp runtime;
    std::unique_ptr<LlamaModel> model;
};

const std::string kProse = "I wanted to follow up on our call about the quarterly numbers and the plan for next "
                           "week. Could you send me the draft before Friday? ";

TEST_F(IncrementalTokenizerTest, EveryEditGivesTheFullTokenizationAndTypingRetokenizesOnlyTheEnd)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        // Bytes tokenized for `after`; 0 means the whole text.
        std::size_t retokenizedAtMost;
    };
    const Case cases[] = {
        {"one more letter", kProse + "Tha", kProse + "Than", 30},
        {"one more word", kProse + "Thanks", kProse + "Thanks so", 30},
        {"a space typed after a word", kProse + "Thanks", kProse + "Thanks ", 30},
        {"backspace", kProse + "Than", kProse + "Tha", 30},
        {"a word changed in the middle", kProse, "I wanted to follow up on our talk about the quarterly numbers", 40},
        {"accented letters at the end", kProse + "the caf\u00E9", kProse + "the caf\u00E9s", 30},
        {"digits at the end", kProse + "it costs 1234", kProse + "it costs 12345", 30},
        {"a contraction", kProse + "it's", kProse + "it's fine", 30},
        {"several spaces", kProse + "a  b", kProse + "a  bc", 30},
        {"emoji", kProse + "great \U0001F600", kProse + "great \U0001F600\U0001F600", 30},
        {"new paragraph", kProse + "\n\nDear", kProse + "\n\nDear Sam", 30},
        {"no place to split", "12345678", "123456789", 0},
        {"the first letter changed", kProse, "i" + kProse.substr(1), 0},
        {"everything replaced", kProse, "Something else entirely", 0},
        {"emptied", kProse, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IncrementalTokenizer tokenizer;
        EXPECT_EQ(tokenizer.tokenize(*model, c.before), model->tokenize(c.before, true));
        EXPECT_EQ(tokenizer.tokenize(*model, c.after), model->tokenize(c.after, true));
        if (c.retokenizedAtMost > 0)
            EXPECT_LE(tokenizer.lastTokenizedBytes(), c.retokenizedAtMost);
        else
            EXPECT_EQ(tokenizer.lastTokenizedBytes(), c.after.size());
    }
}

TEST_F(IncrementalTokenizerTest, RandomTypingAndEditingAlwaysMatchesTheFullTokenization)
{
    // Mostly words and spaces, as typing is, with punctuation, digits, other scripts and emoji.
    const std::vector<std::string> bits = {" the", " quick", "fox", " and", " you", "s",    "a",      "e",
                                           " ",    "  ",     ",",   ".",    "!",    "?",    "'s",     "'",
                                           "\n",  "\n\n", "\t", "42",   " 2026", "-",    "\u00E9", "\u00DF",
                                           "\u4E2D", "\U0001F600", "\"", "(",  ")",    ":)",   "Hello"};
    int partial = 0;
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        IncrementalTokenizer tokenizer;
        std::string text;
        for (int step = 0; step < 400; ++step) {
            const auto roll = random() % 10;
            if (roll < 7 || text.empty()) {
                text += bits[random() % bits.size()];
            } else if (roll < 9) {
                // Backspace over a whole character: its continuation bytes, then its first byte.
                while ((static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
                    text.pop_back();
                text.pop_back();
            } else {
                // An edit somewhere earlier, at a character boundary.
                std::size_t at = random() % text.size();
                while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
                    --at;
                text.insert(at, bits[random() % bits.size()]);
            }
            if (tokenizer.tokenize(*model, text) != model->tokenize(text, true)) {
                ADD_FAILURE() << "step " << step << " differs for: \"" << text << "\"";
                return;
            }
            if (tokenizer.lastTokenizedBytes() < text.size())
                ++partial;
        }
    }
    EXPECT_GT(partial, 2000) << "the edits hardly ever kept a head, so little was checked";
}

TEST_F(IncrementalTokenizerTest, OtherTokenizersAreAlwaysTokenizedWhole)
{
    const UnsplittableModel unsplittable(*model);
    IncrementalTokenizer tokenizer;
    tokenizer.tokenize(unsplittable, kProse + "Tha");
    EXPECT_EQ(tokenizer.tokenize(unsplittable, kProse + "Than"), model->tokenize(kProse + "Than", true));
    EXPECT_EQ(tokenizer.lastTokenizedBytes(), (kProse + "Than").size());
}

} // namespace
} // namespace veln
