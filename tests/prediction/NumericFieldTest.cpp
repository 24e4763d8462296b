// Whether the text before the caret is a field of numbers, asked one keystroke after another as
// typing asks it: extending the line, deleting, starting a new line, non-Latin digits and letters.
// Each answer must be the one a fresh look at the whole text gives.
#include "prediction/NumericField.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(NumericFieldTest, AnswersFollowTheTextKeyByKey)
{
    struct Step {
        const char* text;
        bool numeric;
    };
    const Step steps[] = {
        {"1", false},
        {"12", false},
        {"123", true},
        {"123a", true},
        {"123ab", false},
        {"123ab\n", false},   // the empty last line: the line before decides
        {"123ab\n45", false},
        {"123ab\n456", true}, // counted on the new line only
        {"123ab\n4567 \xc3\xa9", true},
        {"123ab\n4567 \xc3\xa9\xc3\xa9", false},
        {"123ab\n4567 \xc3\xa9", true}, // a deletion
        {"abc\n\xd9\xa1\xd9\xa2", false},
        {"abc\n\xd9\xa1\xd9\xa2\xd9\xa3", true}, // Arabic-Indic digits, after a multi-byte ending
        {"abc\n\xd9\xa1\xd9\xa2\xd9\xa3 ab", false},
        {"abc", false},
        {"", false},
        {"2024-12-17", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text);
        EXPECT_EQ(NumericField::isNumericField(step.text), step.numeric);
    }
}

} // namespace
} // namespace veln
