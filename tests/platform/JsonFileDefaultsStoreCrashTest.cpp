// The defaults file under crash injection: a process killed at any moment of a save leaves a file
// that loads, holding the settings before that save or after it, and the next load leaves no
// temporary file behind.
#include "platform/linux/JsonFileDefaultsStore.h"

#include "support/CrashInjection.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(JsonFileDefaultsStoreCrashTest, AKillDuringASaveLeavesTheSettingsBeforeOrAfterIt)
{
    if (const auto reason = test::whyForkingIsUnsound())
        GTEST_SKIP() << *reason;
    test::TempDir dir;
    const auto file = dir / "defaults.json";
    std::mt19937 random(20260105);
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE(round);
        std::int64_t start = 0;
        if (auto value = linux_platform::JsonFileDefaultsStore(file).get("counter"))
            start = value->get<std::int64_t>();
        const auto kill = test::killWhileSaving(
            [&](const auto& saved) {
                linux_platform::JsonFileDefaultsStore store(file);
                for (std::int64_t n = 1;; ++n) {
                    // Files of different sizes, so a torn write could not pass for a whole one.
                    store.set("padding", std::string(static_cast<std::size_t>(n % 5) * 3000, 'p'));
                    store.set("counter", start + n);
                    saved(n);
                }
            },
            1 + round % 4, random);
        EXPECT_TRUE(kill.killedWhileSaving);

        linux_platform::JsonFileDefaultsStore reloaded(file);
        ASSERT_TRUE(reloaded.get("counter")) << "the file loads";
        const auto counter = reloaded.get("counter")->get<std::int64_t>();
        EXPECT_TRUE(counter == start + kill.lastSaved || counter == start + kill.lastSaved + 1)
            << counter << " after " << start << " + " << kill.lastSaved;
        EXPECT_TRUE(test::leftoverTemporaries(file).empty());
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            EXPECT_EQ(entry.path().filename(), "defaults.json") << "nothing set aside, nothing left over";
    }
}

} // namespace
} // namespace veln
