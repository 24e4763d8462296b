// Where a trimmed chat reply meets the typed text: the space it needs comes back, a completion of
// the word being typed stays glued, on the simulated desktop's word list.
#include "prediction/WordJoint.h"

#include "platform/sim/WordListSpellChecker.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(WordJointTest, TheSpaceComesBackOnlyWhereAWordEnded)
{
    sim::WordListSpellChecker checker;
    struct Case {
        const char* name;
        const char* typed;
        const char* reply;
        const char* expected;
    };
    const Case cases[] = {
        {"after a whole word", "It was a", "great meeting", " great meeting"},
        {"after a comma", "Dear Ann,", "thanks for", " thanks for"},
        {"after a full stop", "See you then.", "Best", " Best"},
        {"a completion of the typed word", "See you tomor", "row", "row"},
        {"after a space", "It was a ", "great", "great"},
        {"a reply with its own space", "It was a", " great", " great"},
        {"punctuation continues the word", "It was great", "!", "!"},
        {"nothing typed", "", "Hello", "Hello"},
        {"nothing replied", "It was a", "", ""},
        {"after a line break", "Hi\n", "Thanks", "Thanks"},
        {"a number after a word", "page", "12 of", " 12 of"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WordJoint::spaced(c.typed, c.reply, &checker), c.expected);
    }
    EXPECT_EQ(WordJoint::spaced("It was a", "great", nullptr), "great") << "no checker, no guess after a letter";
    EXPECT_EQ(WordJoint::spaced("Dear Ann,", "thanks", nullptr), " thanks") << "punctuation needs no checker";
}

} // namespace
} // namespace veln
