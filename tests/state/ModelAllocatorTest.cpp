#include "state/ModelAllocator.h"

#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimulatedSystemInfo.h"

#include <gtest/gtest.h>

#include <memory>

namespace veln {
namespace {

constexpr auto zuvo = ModelChoice::zuvo;
constexpr auto varo = ModelChoice::varo;
constexpr auto drume = ModelChoice::drume;

TEST(ModelAllocatorTest, BestTierFollowsThresholdsCeilingAndHysteresis)
{
    struct Case {
        const char* name;
        ModelChoice ceiling;
        double availableGB;
        std::optional<ModelChoice> current;
        ModelChoice expected;
    };
    const Case cases[] = {
        {"fresh pick at 13 GB is the largest", drume, 13.0, std::nullopt, drume},
        {"just under 13 GB", drume, 12.99, std::nullopt, varo},
        {"fresh varo needs 10 GB", drume, 10.0, std::nullopt, varo},
        {"just under 10 GB", drume, 9.99, std::nullopt, zuvo},
        {"nothing fits: zuvo is the fallback", drume, 2.0, std::nullopt, zuvo},
        {"ceiling caps a fresh pick", varo, 30.0, std::nullopt, varo},
        {"ceiling zuvo", zuvo, 64.0, std::nullopt, zuvo},
        {"loaded varo stays below the upgrade line", drume, 14.9, varo, varo},
        {"loaded varo upgrades at 15 GB", drume, 15.0, varo, drume},
        {"loaded zuvo upgrades to varo at 12 GB", drume, 12.0, zuvo, varo},
        {"loaded zuvo stays at 11.9 GB", drume, 11.9, zuvo, zuvo},
        {"loaded zuvo jumps to drume when drume's upgrade line is met", drume, 15.0, zuvo, drume},
        {"upgrade never passes the ceiling", varo, 40.0, zuvo, varo},
        {"loaded tier kept at exactly 5 GB", drume, 5.0, drume, drume},
        {"below 5 GB the loaded tier falls to zuvo", drume, 4.99, drume, zuvo},
        {"zuvo stays zuvo when memory is short", drume, 1.0, zuvo, zuvo},
        {"current above the ceiling: fresh pick", zuvo, 40.0, drume, zuvo},
        {"lowered ceiling below loaded drume picks afresh", varo, 9.0, drume, zuvo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModelAllocator::bestTier(c.ceiling, c.availableGB, c.current), c.expected);
    }
}

TEST(ModelAllocatorTest, FreeMemoryComesFromSystemInfoWithHalfPhysicalFallback)
{
    auto platform = sim::SimPlatform::make();
    auto info = std::make_shared<sim::SimulatedSystemInfo>(sim::SimulatedSystemInfo::Figures{
        16ull << 30, static_cast<std::uint64_t>(9.34 * double(1ull << 30)), "Apple M4", 10, 4});
    platform->systemInfo = info;
    ScopedPlatform scoped(platform);

    EXPECT_NEAR(ModelAllocator::availableGB(), 9.34, 1e-6);
    EXPECT_EQ(ModelAllocator::summary(drume), "RAM 9.3/16.0 GB free \u2192 zuvo (ceiling drume)");

    auto figures = info->figures();
    figures.availableMemoryBytes.reset();
    info->setFigures(figures);
    EXPECT_DOUBLE_EQ(ModelAllocator::availableGB(), 8.0);
}

} // namespace
} // namespace veln
