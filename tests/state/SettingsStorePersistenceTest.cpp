#include "state/SettingsStore.h"

#include "platform/linux/JsonFileDefaultsStore.h"
#include "platform/sim/SimulatedLoginItems.h"
#include "support/ScopedTimeZone.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace veln {
namespace {

using linux_platform::JsonFileDefaultsStore;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::filesystem::path> keptAside(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos)
            out.push_back(entry.path());
    }
    return out;
}

class SettingsStorePersistenceTest : public ::testing::Test {
protected:
    // One "run" of the program: a defaults store on the file and a settings store on top.
    std::unique_ptr<SettingsStore> start()
    {
        return std::make_unique<SettingsStore>(std::make_shared<JsonFileDefaultsStore>(file), loginItems,
                                               LocalCalendar(2));
    }

    test::TestLoop t;
    test::ScopedTimeZone tz{"UTC0"};
    test::TempDir dir;
    std::filesystem::path file = dir / "Tarno" / "defaults.json";
    std::shared_ptr<sim::SimulatedLoginItems> loginItems = std::make_shared<sim::SimulatedLoginItems>();
};

TEST_F(SettingsStorePersistenceTest, SettingsCountsAndInstallIdSurviveARestart)
{
    std::string id;
    {
        auto s = start();
        s->enabled = false;
        s->model = ModelChoice::drume;
        s->disabledApps = {"com.apple.Terminal", "com.example.app"};
        s->userProfile = "I write release notes.\nAnd emails.";
        s->useClipboardContext = true;
        s->useScreenContext = true;
        s->useActivityContext = false;
        s->updateChannel = "stable";
        s->shareTelemetry = true;
        s->autoModelByRAM = false;
        s->forcePredictKeyCode = 49;
        s->forcePredictModifiers = 0x100000;
        s->addWordsSaved(12);
        id = s->installID();
    }
    auto s = start();
    EXPECT_FALSE(s->enabled());
    EXPECT_EQ(s->model(), ModelChoice::drume);
    EXPECT_EQ(s->disabledApps(), (std::set<std::string>{"com.apple.Terminal", "com.example.app"}));
    EXPECT_EQ(s->userProfile(), "I write release notes.\nAnd emails.");
    EXPECT_TRUE(s->useClipboardContext());
    EXPECT_TRUE(s->useScreenContext());
    EXPECT_FALSE(s->useActivityContext());
    EXPECT_EQ(s->updateChannel(), "stable");
    EXPECT_TRUE(s->shareTelemetry());
    EXPECT_FALSE(s->autoModelByRAM());
    EXPECT_EQ(s->forcePredictKeyCode(), 49);
    EXPECT_EQ(s->forcePredictModifiers(), 0x100000);
    EXPECT_EQ(s->wordsToday(), 12);
    EXPECT_EQ(s->wordsSaved(), 12);
    EXPECT_EQ(s->installID(), id);
}

TEST_F(SettingsStorePersistenceTest, CorruptFileGivesDefaultsAndIsKeptAsideNotOverwritten)
{
    const std::string corrupt = R"({"model": "drume", "enabled": false,)";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << corrupt;

    auto s = start();
    EXPECT_TRUE(s->enabled());
    EXPECT_EQ(s->model(), ModelChoice::zuvo);
    const auto aside = keptAside(file.parent_path());
    ASSERT_EQ(aside.size(), 1u) << "the unreadable file must be kept";
    EXPECT_EQ(readFile(aside[0]), corrupt);

    s->model = ModelChoice::varo;
    EXPECT_EQ(readFile(aside[0]), corrupt) << "a later write must not touch the kept copy";
    s.reset();
    EXPECT_EQ(start()->model(), ModelChoice::varo);
}

} // namespace
} // namespace veln
