#include "state/NotificationManager.h"

#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimNotificationCenter.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

struct NotificationManagerTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{sim::SimPlatform::make()};
    sim::SimNotificationCenter& center() { return static_cast<sim::SimNotificationCenter&>(*Platform::current().notifications); }
};

TEST_F(NotificationManagerTest, AsksForAlertsAndSoundsAndTwoEqualNoticesBothAppear)
{
    NotificationManager::requestAuthorization();
    t.loop.runPending();
    ASSERT_EQ(center().authorizationRequests().size(), 1u);
    EXPECT_TRUE(center().authorizationRequests()[0].alert);
    EXPECT_TRUE(center().authorizationRequests()[0].sound);

    NotificationManager::notify("Veln ready", "Veln Zuvo · Balanced loaded — start typing.");
    NotificationManager::notify("Veln ready", "Veln Zuvo · Balanced loaded — start typing.");
    ASSERT_EQ(center().delivered().size(), 2u);
    EXPECT_NE(center().delivered()[0].identifier, center().delivered()[1].identifier);
    EXPECT_EQ(center().delivered()[1].title, "Veln ready");
}

TEST_F(NotificationManagerTest, ARefusedPermissionMakesPostingSilent)
{
    center().setUserAllows(false);
    NotificationManager::requestAuthorization();
    t.loop.runPending();
    NotificationManager::notify("Veln ready", "body");
    EXPECT_TRUE(center().delivered().empty());
    EXPECT_EQ(center().refusedCount(), 1);
}

} // namespace
} // namespace veln
