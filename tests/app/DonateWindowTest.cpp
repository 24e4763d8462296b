#include "app/DonateWindow.h"

#include "app/DebugLog.h"
#include "platform/Platform.h"
#include "platform/sim/SimApplication.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

struct DonateWindowTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{Platform::makeSimulated()};
    DonateWindowTest() { Platform::current().defaults->set("serviceBaseURL", "https://service.example"); }
    ~DonateWindowTest() override
    {
        DonateWindow::resetShared();
        DonateWindow::setExternalOpener(nullptr);
        t.loop.runPending();
        DebugLog::resetShared();
    }
};

TEST_F(DonateWindowTest, ShowBuildsOneCentredSupportWindowAndRaisesItAfterwards)
{
    auto& donate = DonateWindow::shared();
    donate.show();
    auto window = donate.window();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->title(), "Support Veln");
    EXPECT_EQ(window->frame().size, (Size{460, 640}));
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_TRUE(window->titleHidden());
    EXPECT_TRUE(window->movableByBackground());
    EXPECT_FALSE(window->releasedWhenClosed());
    EXPECT_TRUE(window->isKey());
    auto web = donate.webView();
    ASSERT_TRUE(web);
    EXPECT_FALSE(web->configuration().javaScriptCanOpenWindowsAutomatically);
    EXPECT_EQ(web->loads(), std::vector<std::string>{"https://service.example/donate"});

    donate.show();
    EXPECT_EQ(donate.window(), window);
    EXPECT_EQ(web->loads().size(), 1u) << "raising does not reload";
    EXPECT_EQ(static_cast<sim::SimApplication&>(*Platform::current().application).activationCount(), 2);

    window->close();
    EXPECT_FALSE(donate.window());
    donate.show();
    ASSERT_TRUE(donate.window());
    EXPECT_NE(donate.window(), window);
    EXPECT_EQ(donate.webView()->loads(), std::vector<std::string>{"https://service.example/donate"});
}

TEST_F(DonateWindowTest, OnlyTheServicesOwnPagesOpenInsideTheWindow)
{
    std::vector<std::vector<std::string>> opened;
    DonateWindow::setExternalOpener([&](const std::vector<std::string>& argv) { opened.push_back(argv); });
    DonateWindow::shared().show();
    auto web = DonateWindow::shared().webView();

    EXPECT_TRUE(web->navigate("https://service.example/thanks"));
    EXPECT_FALSE(web->navigate("https://payments.example/pay?x=1;rm -rf ~"));
    EXPECT_FALSE(web->navigate("https://service.example.evil.org/"));
    EXPECT_FALSE(web->navigate("file:///etc/passwd"));
    EXPECT_FALSE(web->navigate("javascript:alert(1)"));
    EXPECT_EQ(web->loads().back(), "https://service.example/thanks");
    const std::vector<std::vector<std::string>> expected = {
        {"xdg-open", "https://payments.example/pay?x=1;rm -rf ~"},
        {"xdg-open", "https://service.example.evil.org/"},
    };
    EXPECT_EQ(opened, expected) << "other web links go to the browser as one argument; nothing else leaves";
}

} // namespace
} // namespace veln
