#include "platform/Platform.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace veln {
namespace {

void expectEveryFacility(const Platform& platform)
{
    EXPECT_TRUE(platform.defaults);
    EXPECT_TRUE(platform.systemLog);
    EXPECT_TRUE(platform.systemInfo);
    EXPECT_TRUE(platform.http);
    EXPECT_TRUE(platform.processes);
    EXPECT_TRUE(platform.loginItems);
    EXPECT_TRUE(platform.windows);
    EXPECT_TRUE(platform.application);
    EXPECT_TRUE(platform.statusBar);
    EXPECT_TRUE(platform.notifications);
    EXPECT_TRUE(platform.updates);
    EXPECT_TRUE(platform.bundle);
}

TEST(PlatformTest, BothBundlesCarryEveryFacility)
{
    test::TempDir dir;
    expectEveryFacility(*Platform::makeSimulated());
    expectEveryFacility(*Platform::makeLinux(dir / "defaults.json"));
}

TEST(PlatformTest, TheLinuxBundleReadsTheGivenDefaultsFile)
{
    test::TempDir dir;
    std::ofstream(dir / "defaults.json") << R"({"model": "varo"})";
    auto platform = Platform::makeLinux(dir / "defaults.json");
    EXPECT_EQ(platform->defaults->get("model"), nlohmann::json("varo"));
}

TEST(PlatformTest, ScopedPlatformRestoresThePreviousBundle)
{
    auto outer = Platform::makeSimulated();
    ScopedPlatform first(outer);
    {
        ScopedPlatform second(Platform::makeSimulated());
        EXPECT_NE(&Platform::current(), outer.get());
    }
    EXPECT_EQ(&Platform::current(), outer.get());
}

} // namespace
} // namespace veln
