#include "state/ModelChoice.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(ModelChoiceTest, RawNamesAndLabelsInTierOrder)
{
    struct Case {
        ModelChoice choice;
        const char* raw;
        const char* label;
    };
    const Case cases[] = {
        {ModelChoice::zuvo, "zuvo", "Veln Zuvo \xC2\xB7 Balanced"},
        {ModelChoice::varo, "varo", "Veln Varo \xC2\xB7 Sharper"},
        {ModelChoice::drume, "drume", "Veln Drume \xC2\xB7 Most capable"},
    };
    ASSERT_EQ(allModelChoices.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allModelChoices[i], c.choice) << "smallest to largest";
        EXPECT_EQ(toString(c.choice), c.raw);
        EXPECT_EQ(modelChoiceFromString(c.raw), c.choice);
        EXPECT_EQ(label(c.choice), c.label);
    }
}

TEST(ModelChoiceTest, AnyOtherStringIsNoTier)
{
    for (const char* raw : {"", "Zuvo", "ZUVO", "zuvo ", " varo", "drum", "large", "Veln Zuvo"}) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(modelChoiceFromString(raw), std::nullopt);
    }
}

} // namespace
} // namespace veln
