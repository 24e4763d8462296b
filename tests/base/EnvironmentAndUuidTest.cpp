#include "base/Environment.h"
#include "base/Uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace veln {
namespace {

TEST(EnvironmentTest, EmptyValueCountsAsPresentAndMissingDoesNot)
{
    Environment::Override env({{"TARNO_DEBUG_TAP", ""}, {"TARNO_GGUF", "/m.gguf"}});
    EXPECT_TRUE(Environment::isPresent("TARNO_DEBUG_TAP"));
    EXPECT_EQ(Environment::value("TARNO_DEBUG_TAP"), std::optional<std::string>(""));
    EXPECT_EQ(Environment::value("TARNO_GGUF"), std::optional<std::string>("/m.gguf"));
    EXPECT_FALSE(Environment::isPresent("TARNO_OPEN_DEBUG"));
    EXPECT_EQ(Environment::value("TARNO_OPEN_DEBUG"), std::nullopt);
}

TEST(UuidTest, MadeIdsAreUpperCaseVersion4AndDistinct)
{
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = Uuid::make();
        ASSERT_TRUE(Uuid::isValid(id)) << id;
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89AB").find(id[19]), std::string::npos) << id;
        for (char c : id)
            EXPECT_FALSE(c >= 'a' && c <= 'f') << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(UuidTest, ValidityRejectsWrongShapes)
{
    struct Case { const char* text; bool valid; };
    const Case cases[] = {
        {"123E4567-E89B-42D3-A456-426614174000", true},
        {"123e4567-e89b-42d3-a456-426614174000", true},
        {"123E4567E89B42D3A456426614174000", false},
        {"123E4567-E89B-42D3-A456-42661417400", false},
        {"123E4567-E89B-42D3-A456-42661417400G", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Uuid::isValid(c.text), c.valid) << c.text;
}

} // namespace
} // namespace veln
