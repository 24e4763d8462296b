#include "app/Updater.h"

#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/CapturedSystemLog.h"
#include "platform/sim/SimUpdateFramework.h"
#include "platform/sim/MemoryAppBundle.h"
#include "platform/sim/UpdateCheckView.h"
#include "platform/Window.h"
#include "support/TestLoop.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

struct UpdaterTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{sim::SimPlatform::make()};
    ~UpdaterTest() override { Updater::resetShared(); }
    sim::SimUpdateFramework& framework() { return static_cast<sim::SimUpdateFramework&>(*Platform::current().updates); }
};

TEST_F(UpdaterTest, AllowedChannelsFollowTheUpdateChannelDefault)
{
    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
        std::set<std::string> expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, {"beta"}},
        {"beta", "beta", {"beta"}},
        {"other case", "Beta", {}},
        {"stable", "stable", {}},
        {"empty", "", {}},
        {"not a string", 3, {"beta"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.stored)
            Platform::current().defaults->set("updateChannel", *c.stored);
        else
            Platform::current().defaults->remove("updateChannel");
        EXPECT_EQ(Updater::shared().allowedChannels(), c.expected);
    }
}

TEST_F(UpdaterTest, FirstUseStartsOneControllerAndAUserCheckOnlyReportsTheChannels)
{
    EXPECT_EQ(framework().controllersMade(), 0);
    Updater& updater = Updater::shared();
    Updater::shared();
    EXPECT_EQ(framework().controllersMade(), 1);
    ASSERT_NE(updater.controller(), nullptr);
    EXPECT_TRUE(updater.controller()->isStarted());

    Platform::current().defaults->set("updateChannel", "stable");
    updater.checkForUpdates();
    Platform::current().defaults->remove("updateChannel");
    updater.checkForUpdates();

    ASSERT_EQ(framework().checkReports().size(), 2u);
    EXPECT_NE(framework().checkReports()[0].find("allowed channels: default only"), std::string::npos);
    EXPECT_NE(framework().checkReports()[1].find("allowed channels: default, beta"), std::string::npos);
    auto& log = static_cast<sim::CapturedSystemLog&>(*Platform::current().systemLog);
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[1].message, framework().checkReports()[1]);
}

TEST_F(UpdaterTest, AUserCheckAnswersInAWindowWithTheVersionAndWhereUpdatesComeFrom)
{
    static_cast<sim::MemoryAppBundle&>(*Platform::current().bundle).setInfo("CFBundleShortVersionString", "2.3.4");
    EXPECT_FALSE(framework().answerWindow()) << "nothing shows before the user asks";
    Updater::shared().checkForUpdates();
    auto window = framework().answerWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isKey());
    const std::string html = window->contentView()->html();
    EXPECT_NE(html.find("This is Veln 2.3.4."), std::string::npos) << html;
    EXPECT_NE(html.find("Veln does not update itself on this computer"), std::string::npos) << html;

    Updater::shared().checkForUpdates();
    EXPECT_EQ(framework().answerWindow(), window) << "asked again, the same answer comes to the front";
    window->close();
    EXPECT_FALSE(framework().answerWindow());
    Updater::shared().checkForUpdates();
    ASSERT_TRUE(framework().answerWindow());
    EXPECT_NE(framework().answerWindow(), window);
}

} // namespace
} // namespace veln
