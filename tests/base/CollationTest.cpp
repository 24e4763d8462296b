#include "base/Collation.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

int sign(int v) { return (v > 0) - (v < 0); }

TEST(CollationTest, NamesOrderAsPeopleReadThemIgnoringCaseButNotAccents)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"alpha", "Beta", -1},  // not after every capital, as byte order would have it
        {"Alpha", "alpha", 0},
        {"ALPHA", "alpha", 0},
        {"Émile", "Emma", -1},  // with its letter, not after "z"
        {"zulu", "Émile", 1},
        {"resume", "résumé", -1},
        {"Safari", "Safari", 0},
        {"", "a", -1},
        {"App 2", "App 10", 1}, // digits are characters, not numbers
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(Collation::compareIgnoringCase(c.a, c.b)), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(Collation::compareIgnoringCase(c.b, c.a)), -c.order) << c.b << " vs " << c.a;
    }
}

} // namespace
} // namespace veln
