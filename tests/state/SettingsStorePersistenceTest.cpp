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

// Files written by this version: every setting assigned its default, and every setting changed with
// a legacy total taken over, words on two days and an install identifier. Loading must read each
// value as it was written and write nothing; assigning every setting its own value must give the
// same bytes again.
TEST_F(SettingsStorePersistenceTest, StoredFilesLoadUnchangedAndAreWrittenBackByteForByte)
{
    struct Expected {
        bool enabled;
        ModelChoice model;
        std::set<std::string> disabledApps;
        std::string userProfile;
        bool clipboard, screen, activity;
        std::string updateChannel;
        bool telemetry, autoModelByRAM;
        std::int64_t keyCode, modifiers;
        std::int64_t today, week, month, all;
        std::optional<std::string> installID;
    };
    struct Case {
        const char* fixture;
        Expected expected;
    };
    const Case cases[] = {
        {"settings-defaults.json",
         {true, ModelChoice::zuvo, {}, "", false, false, true, "beta", false, true, 53, 0, 0, 0, 0, 0, std::nullopt}},
        {"settings-changed.json",
         {false, ModelChoice::drume, {"com.example.Mail", "org.gnome.Terminal"},
          "I write release notes \u2014 and \"quoted\" emails.\nZweite Zeile: Gr\u00fc\u00dfe", true, true, false,
          "stable", true, false, 49, 0x140000, 5, 17, 17, 24, "659C5784-8FC5-4626-BE5F-519F458D25ED"}},
    };
    t.clock->setWall(test::localTime(2026, 3, 4, 18));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string written = readFile(std::filesystem::path(VELN_FIXTURES_DIR) / "state" / c.fixture);
        ASSERT_FALSE(written.empty());
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << written;

        auto s = start();
        const Expected& e = c.expected;
        EXPECT_EQ(s->enabled(), e.enabled);
        EXPECT_EQ(s->model(), e.model);
        EXPECT_EQ(s->disabledApps(), e.disabledApps);
        EXPECT_EQ(s->userProfile(), e.userProfile);
        EXPECT_EQ(s->useClipboardContext(), e.clipboard);
        EXPECT_EQ(s->useScreenContext(), e.screen);
        EXPECT_EQ(s->useActivityContext(), e.activity);
        EXPECT_EQ(s->updateChannel(), e.updateChannel);
        EXPECT_EQ(s->shareTelemetry(), e.telemetry);
        EXPECT_EQ(s->autoModelByRAM(), e.autoModelByRAM);
        EXPECT_EQ(s->forcePredictKeyCode(), e.keyCode);
        EXPECT_EQ(s->forcePredictModifiers(), e.modifiers);
        EXPECT_EQ(s->wordsToday(), e.today);
        EXPECT_EQ(s->wordsThisWeek(), e.week);
        EXPECT_EQ(s->wordsThisMonth(), e.month);
        EXPECT_EQ(s->wordsSaved(), e.all);
        if (e.installID) {
            EXPECT_EQ(s->installID(), *e.installID);
        }
        EXPECT_EQ(readFile(file), written) << "loading must not rewrite the file";

        s->enabled = s->enabled();
        s->model = s->model();
        s->disabledApps = s->disabledApps();
        s->userProfile = s->userProfile();
        s->useClipboardContext = s->useClipboardContext();
        s->useScreenContext = s->useScreenContext();
        s->useActivityContext = s->useActivityContext();
        s->updateChannel = s->updateChannel();
        s->shareTelemetry = s->shareTelemetry();
        s->autoModelByRAM = s->autoModelByRAM();
        s->forcePredictKeyCode = s->forcePredictKeyCode();
        s->forcePredictModifiers = s->forcePredictModifiers();
        EXPECT_EQ(readFile(file), written);
    }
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
