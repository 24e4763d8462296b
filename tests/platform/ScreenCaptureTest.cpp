// The simulated desktop's screen capture (content list, drawn images, permission and failures)
// and image decoding.
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/linux/LeptonicaImageCodec.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SceneRenderer.h"
#include "platform/sim/SimScreenCapture.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

class ScreenCaptureTest : public ::testing::Test {
protected:
    ScreenCaptureTest()
        : platform(sim::SimPlatform::make())
        , scoped(platform)
        , desktop(*platform->desktop)
        , capture(*desktop.screenCapture())
    {
        pid = desktop.launchApp("com.example.Notes", "Notes");
        window = desktop.addWindow(pid, "Notes", Rect(100, 100, 400, 300));
        sim::FieldOptions area;
        area.role = "AXTextArea";
        area.fontSize = 20;
        field = desktop.addTextField(window, Rect(110, 140, 380, 200), "Meeting at noon", area);
    }

    std::optional<BitmapImage> take(bool ofWindow, std::uint32_t id, int w, int h)
    {
        std::optional<std::optional<BitmapImage>> answer;
        auto handler = [&](std::optional<BitmapImage> image) { answer = std::move(image); };
        if (ofWindow)
            capture.captureWindow(id, CaptureConfiguration{w, h, false}, handler);
        else
            capture.captureDisplay(id, CaptureConfiguration{w, h, false}, handler);
        EXPECT_TRUE(loop.loop.runUntil([&] { return answer.has_value(); })) << "capture never answered";
        return answer.value_or(std::nullopt);
    }

    static int darkPixels(const BitmapImage& image)
    {
        int dark = 0;
        for (std::size_t i = 0; i < image.pixelCount(); ++i)
            dark += image.rgba[i * 4] < 100 ? 1 : 0;
        return dark;
    }

    test::TestLoop loop;
    std::shared_ptr<sim::SimPlatform> platform;
    ScopedPlatform scoped;
    sim::Desktop& desktop;
    sim::SimScreenCapture& capture;
    std::int32_t pid = 0;
    std::shared_ptr<sim::SimElement> window;
    std::shared_ptr<sim::SimElement> field;
};

TEST_F(ScreenCaptureTest, ContentListsWindowsWithOwnersAndDisplays)
{
    std::optional<ShareableContent> content;
    capture.shareableContent(true, true, [&](std::optional<ShareableContent> c) { content = std::move(c); });
    EXPECT_FALSE(content) << "answers arrive later, on the main loop";
    loop.loop.runPending();
    ASSERT_TRUE(content);
    ASSERT_EQ(content->windows.size(), 1u);
    EXPECT_EQ(content->windows[0].frame, Rect(100, 100, 400, 300));
    ASSERT_TRUE(content->windows[0].owningApplication);
    EXPECT_EQ(content->windows[0].owningApplication->processID, pid);
    EXPECT_EQ(content->windows[0].owningApplication->bundleIdentifier, "com.example.Notes");
    ASSERT_EQ(content->displays.size(), 1u);
    EXPECT_EQ(content->displays[0].displayID, capture.mainDisplayID());
    EXPECT_EQ(content->displays[0].width, 1440);
}

TEST_F(ScreenCaptureTest, WindowAndDisplayImagesAreDrawnAtTheRequestedSize)
{
    std::optional<ShareableContent> content;
    capture.shareableContent(true, true, [&](std::optional<ShareableContent> c) { content = std::move(c); });
    loop.loop.runPending();
    const auto id = content->windows.at(0).windowID;

    auto image = take(true, id, 200, 150);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 200);
    EXPECT_EQ(image->height, 150);
    EXPECT_GT(darkPixels(*image), 50) << "the field's text is drawn";

    auto display = take(false, 1, 720, 450);
    ASSERT_TRUE(display);
    EXPECT_EQ(display->width, 720);
    EXPECT_EQ(display->height, 450);
}

TEST_F(ScreenCaptureTest, SceneShowsTextButNeverSecureFieldContents)
{
    sim::FieldOptions secure;
    secure.role = "AXSecureTextField";
    desktop.addTextField(window, Rect(110, 360, 200, 24), "hunter2", secure);
    std::optional<ShareableContent> content;
    capture.shareableContent(true, true, [&](std::optional<ShareableContent> c) { content = std::move(c); });
    loop.loop.runPending();
    const auto scene = capture.windowScene(content->windows.at(0).windowID);
    ASSERT_TRUE(scene);
    std::string shown;
    for (const auto& item : scene->items)
        if (const auto* t = std::get_if<sim::SceneText>(&item))
            shown += t->text + "\n";
    EXPECT_NE(shown.find("Meeting at noon"), std::string::npos);
    EXPECT_NE(shown.find("Notes"), std::string::npos);
    EXPECT_EQ(shown.find("hunter2"), std::string::npos);
}

TEST_F(ScreenCaptureTest, WithoutPermissionOrOnFailureNothingIsCaptured)
{
    capture.setAccessGranted(false);
    EXPECT_FALSE(capture.preflightAccess());
    std::optional<std::optional<ShareableContent>> content;
    capture.shareableContent(true, true, [&](std::optional<ShareableContent> c) { content = std::move(c); });
    loop.loop.runPending();
    ASSERT_TRUE(content);
    EXPECT_FALSE(*content);
    EXPECT_FALSE(take(false, 1, 100, 100));

    capture.setAccessGranted(true);
    capture.setWindowCaptureFails(true);
    EXPECT_FALSE(take(true, 100, 100, 100));
    EXPECT_FALSE(take(true, 9999, 100, 100)) << "no such window";
    EXPECT_FALSE(take(false, 7, 100, 100)) << "no such display";
}

TEST(LeptonicaImageCodecTest, RoundTripsAndRefusesWhatItShouldNot)
{
    linux_platform::LeptonicaImageCodec codec;
    BitmapImage image(30, 20);
    image.rgba[0] = 10;
    image.rgba[4 * 31 + 2] = 200;
    const auto png = codec.encodePNG(image);
    ASSERT_TRUE(png);
    auto decoded = codec.decode(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, image);

    EXPECT_FALSE(codec.decode(*png, 599)) << "over the pixel cap";
    EXPECT_FALSE(codec.decode("not an image at all"));
    EXPECT_FALSE(codec.decode(png->substr(0, png->size() / 2))) << "damaged";

    // A PNG whose header claims 100000 by 100000 pixels is refused before any pixel exists.
    std::string huge = *png;
    const auto ihdr = huge.find("IHDR");
    ASSERT_NE(ihdr, std::string::npos);
    huge.replace(ihdr + 4, 8, std::string("\x00\x01\x86\xA0\x00\x01\x86\xA0", 8));
    EXPECT_FALSE(codec.decode(huge));
}

TEST(BitmapImageTest, ScaledToFitAveragesBlocks)
{
    BitmapImage image(4, 2);
    for (int i = 0; i < 4; ++i)
        image.rgba[static_cast<std::size_t>(i) * 4] = 0; // the top row's red is 0, the bottom's 255
    const auto small = image.scaledToFit(2);
    EXPECT_EQ(small.width, 2);
    EXPECT_EQ(small.height, 1);
    EXPECT_EQ(small.rgba[0], 127);
    EXPECT_EQ(image.scaledToFit(8), image);
}

} // namespace
} // namespace veln
