#include "context/ContextProfile.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(ContextProfileTest, TableByTier)
{
    using D = ContextProfile::DocumentReadDepth;
    struct Case {
        const char* name;
        ModelChoice tier;
        ContextProfile expected;
    };
    const Case cases[] = {
        {"zuvo", ModelChoice::zuvo, {300, 2400, 8, true, 512, 4.0, 2, D::summaries, 2000, 40.0}},
        {"varo", ModelChoice::varo, {440, 2400, 12, true, 768, 2.5, 2, D::full, 4000, 45.0}},
        {"drume", ModelChoice::drume, {640, 4000, 14, true, 1024, 2.0, 3, D::full, 8000, 60.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContextProfile p = ContextProfile::forModel(c.tier);
        EXPECT_EQ(p.briefBudgetChars, c.expected.briefBudgetChars);
        EXPECT_EQ(p.leftContextChars, c.expected.leftContextChars);
        EXPECT_EQ(p.maxWords, c.expected.maxWords);
        EXPECT_EQ(p.screenshotEnabled, c.expected.screenshotEnabled);
        EXPECT_EQ(p.screenshotResolution, c.expected.screenshotResolution);
        EXPECT_EQ(p.screenshotCadenceSec, c.expected.screenshotCadenceSec);
        EXPECT_EQ(p.recentScreensKept, c.expected.recentScreensKept);
        EXPECT_EQ(p.documentReadDepth, c.expected.documentReadDepth);
        EXPECT_EQ(p.maxDocChars, c.expected.maxDocChars);
        EXPECT_EQ(p.browserRetentionSec, c.expected.browserRetentionSec);
        EXPECT_EQ(p, c.expected);
    }
    EXPECT_NE(ContextProfile::forModel(ModelChoice::zuvo), ContextProfile::forModel(ModelChoice::varo));
    // One third of the brief budget goes to a document summary.
    EXPECT_EQ(ContextProfile::forModel(ModelChoice::drume).briefBudgetChars / 3, 213);
}

TEST(ContextProfileTest, DocumentReadDepthNames)
{
    using D = ContextProfile::DocumentReadDepth;
    struct Case {
        const char* raw;
        std::optional<D> expected;
    };
    const Case cases[] = {
        {"pathsOnly", D::pathsOnly}, {"summaries", D::summaries}, {"full", D::full},
        {"Full", std::nullopt},      {"", std::nullopt},          {"full ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(ContextProfile::documentReadDepthFromString(c.raw), c.expected);
    }
    for (D depth : ContextProfile::allDocumentReadDepths)
        EXPECT_EQ(ContextProfile::documentReadDepthFromString(toString(depth)), depth);
}

} // namespace
} // namespace veln
