#include "platform/x11/X11ScreenCapture.h"

#include "support/TestLoop.h"
#include "x11/HeadlessDesktop.h"

#include <gtest/gtest.h>

#include <set>

namespace veln::x11 {
namespace {

using test::HeadlessDesktop;

class X11ScreenCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        capture = X11ScreenCapture::open();
        ASSERT_TRUE(capture);
    }

    std::optional<ShareableContent> content()
    {
        std::optional<ShareableContent> out;
        bool answered = false;
        capture->shareableContent(true, false, [&](std::optional<ShareableContent> c) {
            out = std::move(c);
            answered = true;
        });
        EXPECT_FALSE(answered) << "answers come later on the main loop";
        loop.loop.runPending();
        EXPECT_TRUE(answered);
        return out;
    }

    std::optional<BitmapImage> image(bool window, std::uint32_t id, int width, int height)
    {
        std::optional<BitmapImage> out;
        auto handler = [&](std::optional<BitmapImage> i) { out = std::move(i); };
        if (window)
            capture->captureWindow(id, CaptureConfiguration{width, height, false}, handler);
        else
            capture->captureDisplay(id, CaptureConfiguration{width, height, false}, handler);
        loop.loop.runPending();
        return out;
    }

    // How many distinct colours an image holds: a drawn window has more than one.
    static std::size_t colours(const BitmapImage& image)
    {
        std::set<std::uint32_t> seen;
        for (std::size_t i = 0; i + 3 < image.rgba.size(); i += 4)
            seen.insert(std::uint32_t(image.rgba[i]) << 16 | std::uint32_t(image.rgba[i + 1]) << 8 | image.rgba[i + 2]);
        return seen.size();
    }

    test::TestLoop loop;
    HeadlessDesktop* session = nullptr;
    std::shared_ptr<X11ScreenCapture> capture;
};

TEST_F(X11ScreenCaptureTest, TheEditorsWindowIsListedWithItsProcessAndCapturedAtTheRequestedSize)
{
    ASSERT_EQ(session->editor("focus text"), "ok");
    ASSERT_EQ(session->editor("set Captured text on the screen"), "ok");
    auto listed = content();
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->displays.size(), 1u);
    EXPECT_EQ(listed->displays[0].width, 1280);
    EXPECT_EQ(listed->displays[0].height, 800);
    const CaptureWindow* editorWindow = nullptr;
    for (const auto& w : listed->windows) {
        if (w.owningApplication && w.owningApplication->processID == session->editorPid())
            editorWindow = &w;
    }
    ASSERT_NE(editorWindow, nullptr);
    EXPECT_EQ(editorWindow->owningApplication->bundleIdentifier, "veln_test_editor");
    EXPECT_GE(editorWindow->frame.width(), 400);

    auto shot = image(true, editorWindow->windowID, 240, 160);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 240);
    EXPECT_EQ(shot->height, 160);
    EXPECT_GT(colours(*shot), 2u) << "the window's widgets and text are in the image";

    auto screen = image(false, capture->mainDisplayID(), 320, 200);
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 320);
    EXPECT_FALSE(image(false, capture->mainDisplayID() + 1, 10, 10)) << "no such display";
    EXPECT_FALSE(image(true, 0x7ffffff0, 10, 10)) << "a window that does not exist captures nothing";
}

} // namespace
} // namespace veln::x11
