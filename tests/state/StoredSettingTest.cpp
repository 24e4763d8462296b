#include "state/StoredSetting.h"

#include "platform/sim/MemoryDefaultsStore.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace veln {
namespace {

using Json = nlohmann::json;

// An integer declared with bounds takes a stored value only inside them, both ends included; any
// other value reads as the default, is not clamped, and loading leaves it stored as it was.
TEST(StoredSettingTest, BoundedIntegerTakesOnlyStoredValuesWithinItsBounds)
{
    test::TestLoop t;
    struct Case {
        const char* name;
        std::optional<Json> stored;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, 4},
        {"the lower bound", 1, 1},
        {"the upper bound", 10, 10},
        {"inside", 7, 7},
        {"just below", 0, 4},
        {"just above", 11, 4},
        {"far below", std::numeric_limits<std::int64_t>::min(), 4},
        {"past the 64-bit range", std::numeric_limits<std::uint64_t>::max(), 4},
        {"inside but as a string", "7", 4},
        {"inside but as a fraction", 7.0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::MemoryDefaultsStore defaults;
        if (c.stored)
            defaults.set("size", *c.stored);
        const int writes = defaults.writeCount();
        StoredSetting<std::int64_t> size(defaults, "size", 4, IntegerBounds{.min = 1, .max = 10});
        EXPECT_EQ(size(), c.expected);
        EXPECT_EQ(defaults.writeCount(), writes) << "loading writes nothing";
        EXPECT_EQ(defaults.get("size"), c.stored);

        size = 9;
        EXPECT_EQ(defaults.get("size"), Json(9));
        EXPECT_EQ(StoredSetting<std::int64_t>(defaults, "size", 4, IntegerBounds{.min = 1, .max = 10})(), 9);
    }
}

} // namespace
} // namespace veln
