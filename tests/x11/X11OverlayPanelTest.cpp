#include "platform/x11/X11OverlayPanel.h"

#include "platform/WindowSystem.h"
#include "platform/x11/AtspiAccessibility.h"
#include "platform/x11/X11Desktop.h"

#include "support/TestLoop.h"
#include "x11/HeadlessDesktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace veln::x11 {
namespace {

using test::HeadlessDesktop;

// Where a window is and how the server treats it, as another client sees it (top-left origin).
struct OverlayPlacement {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
    bool overrideRedirect = false;
    int depth = 0;
    bool operator==(const OverlayPlacement&) const = default;
};

std::ostream& operator<<(std::ostream& out, const OverlayPlacement& p)
{
    return out << p.x << "," << p.y << " " << p.width << "x" << p.height << (p.viewable ? " viewable" : " unmapped")
               << (p.overrideRedirect ? " override-redirect" : "") << " depth " << p.depth;
}

class X11OverlayPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        ASSERT_EQ(session->editor("focus text"), "ok");
        display = XOpenDisplay(session->display().c_str());
        ASSERT_NE(display, nullptr);
        root = DefaultRootWindow(display);
        screenWidth = DisplayWidth(display, DefaultScreen(display));
        screenHeight = DisplayHeight(display, DefaultScreen(display));
        editorWindow = inputFocus();
        ASSERT_NE(editorWindow, 0UL) << "the editor has no input focus";
    }
    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
    }

    ::Window inputFocus()
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus;
    }

    OverlayPlacement placement(::Window window)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, window, &attributes))
            return {};
        OverlayPlacement p;
        ::Window child = 0;
        XTranslateCoordinates(display, window, root, 0, 0, &p.x, &p.y, &child);
        p.width = attributes.width;
        p.height = attributes.height;
        p.viewable = attributes.map_state == IsViewable;
        p.overrideRedirect = attributes.override_redirect;
        p.depth = attributes.depth;
        return p;
    }

    // The platform's frame (bottom-left origin) of a box given from the screen's top left.
    Rect frameFromTop(int x, int top, int width, int height) const
    {
        return Rect(x, screenHeight - top - height, width, height);
    }

    static OverlayLayout inlineGhost(const std::string& text, double width, double height)
    {
        OverlayLayout layout;
        layout.text = text;
        layout.fontSize = 15;
        layout.labelFrame = Rect(0, 0, width, height);
        return layout;
    }

    // The screen's pixel at (x, y) from the top left, as 0xRRGGBB.
    unsigned long screenPixel(int x, int y)
    {
        XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const unsigned long pixel = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

    test::TestLoop loop;
    HeadlessDesktop* session = nullptr;
    Display* display = nullptr;
    ::Window root = 0;
    ::Window editorWindow = 0;
    int screenWidth = 0;
    int screenHeight = 0;
};

int overlayBrightness(unsigned long rgb)
{
    return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) / 3;
}

TEST_F(X11OverlayPanelTest, AppearsWhereItIsPutWithoutEverTakingTheFocus)
{
    auto panel = X11OverlayPanel::open();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(placement(panel->window()).viewable);

    struct Case {
        const char* name;
        int x, top, width, height;
        OverlayTransition transition;
    };
    // Shown, then moved and resized in place, as the ghost follows the caret.
    const Case cases[] = {
        {"over the editor", 120, 90, 180, 22, OverlayTransition::fadeIn},
        {"moved along the line", 160, 90, 180, 22, OverlayTransition::slide},
        {"next line, wider and taller", 60, 130, 260, 30, OverlayTransition::jump},
        {"against the screen's top left", 0, 0, 40, 18, OverlayTransition::jump},
        {"against its bottom right", screenWidth - 40, screenHeight - 18, 40, 18, OverlayTransition::jump},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Rect frame = frameFromTop(c.x, c.top, c.width, c.height);
        panel->present(inlineGhost("quick brown fox", c.width, c.height), frame, c.transition);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_EQ(panel->frame(), frame);
        const OverlayPlacement p = placement(panel->window());
        EXPECT_EQ(p, (OverlayPlacement{c.x, c.top, c.width, c.height, true, true, p.depth}));
        EXPECT_EQ(inputFocus(), editorWindow);
    }

    panel->orderOut();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(placement(panel->window()).viewable);
    // It remembers where it was, and comes back where it is put next.
    EXPECT_EQ(panel->frame(), frameFromTop(screenWidth - 40, screenHeight - 18, 40, 18));
    panel->orderOut();
    EXPECT_FALSE(panel->isVisible());
    panel->present(inlineGhost("again", 80, 20), frameFromTop(200, 100, 80, 20), OverlayTransition::fadeIn);
    EXPECT_EQ(placement(panel->window()), (OverlayPlacement{200, 100, 80, 20, true, true, placement(panel->window()).depth}));
    EXPECT_EQ(inputFocus(), editorWindow);
    // The editor still answers its keyboard's owner: its text view kept the focus inside the window.
    EXPECT_EQ(session->editor("set still typing"), "ok");
    EXPECT_EQ(session->editor("text"), "text still typing");
}

TEST_F(X11OverlayPanelTest, ClicksFallThroughToTheApplicationBelow)
{
    auto panel = X11OverlayPanel::open();
    ASSERT_TRUE(panel);
    const Rect frame = frameFromTop(100, 100, 200, 40);
    panel->present(inlineGhost("through me", 200, 40), frame, OverlayTransition::fadeIn);

    int count = -1, ordering = 0;
    XRectangle* input = XShapeGetRectangles(display, panel->window(), ShapeInput, &count, &ordering);
    EXPECT_EQ(count, 0);
    if (input)
        XFree(input);

    // The window the pointer is over is the one a click at (200, 120) would go to.
    auto pointerWindow = [&] {
        XWarpPointer(display, 0L, root, 0, 0, 0, 0, 200, 120);
        XSync(display, False);
        ::Window rootReturn = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(display, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
        return child;
    };
    EXPECT_EQ(pointerWindow(), editorWindow);

    // The same check sees an ordinary override-redirect window lying there.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const ::Window plain = XCreateWindow(display, root, 100, 100, 200, 40, 0, CopyFromParent, InputOutput,
                                       nullptr, CWOverrideRedirect, &attributes);
    XMapRaised(display, plain);
    EXPECT_EQ(pointerWindow(), plain);
    XDestroyWindow(display, plain);
    XSync(display, False);
}

TEST_F(X11OverlayPanelTest, WithoutACompositorTheGhostIsAnOpaqueRoundedPill)
{
    auto panel = X11OverlayPanel::open();
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->translucent());
    ASSERT_EQ(session->editor("set "), "ok");
    const int x = 100, top = 60, width = 220, height = 28;
    ASSERT_EQ(session->editor("paint"), "ok");
    const unsigned long cornerBefore = screenPixel(x, top);
    panel->present(inlineGhost("Mmmm Wwww", width, height), frameFromTop(x, top, width, height),
                   OverlayTransition::fadeIn);

    // The pill's light background shows right of the text, ink inside the label.
    EXPECT_NEAR(overlayBrightness(screenPixel(x + width - 8, top + height / 2)), 236, 3);
    int darkest = 255;
    for (int dx = 0; dx < 80; ++dx)
        for (int dy = 4; dy < height - 4; ++dy)
            darkest = std::min(darkest, overlayBrightness(screenPixel(x + dx, top + dy)));
    EXPECT_LT(darkest, 200);
    EXPECT_GT(darkest, 60) << "the ghost is grey, not black";
    // The rounded corner is cut out of the window: what lay below still shows there.
    EXPECT_EQ(screenPixel(x, top), cornerBefore);
    panel->orderOut();
}

TEST_F(X11OverlayPanelTest, TheAppSymbolIsDrawnAsTheAppsMarkOtherSymbolsAsAnOutline)
{
    const struct {
        const char* source;
        bool tinted;
    } cases[] = {{"symbol:app", true}, {"symbol:no.such.symbol", false}};
    ASSERT_EQ(session->editor("set "), "ok");
    ASSERT_EQ(session->editor("paint"), "ok");
    const int x = 100, top = 60, width = 160, height = 28, side = 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto panel = X11OverlayPanel::open();
        ASSERT_TRUE(panel);
        panel->setIcon(Image{c.source, side, side, false, ""});
        OverlayLayout layout = inlineGhost("Mmmm", 120, height);
        layout.iconFrame = Rect(130, (height - side) / 2.0, side, side);
        panel->present(layout, frameFromTop(x, top, width, height), OverlayTransition::fadeIn);
        // Near the tile's top-left corner, away from the pen: the tile's colour, or the pill's grey.
        const unsigned long rgb = screenPixel(x + 130 + 4, top + (height - side) / 2 + 4);
        const int red = static_cast<int>((rgb >> 16) & 0xFF), blue = static_cast<int>(rgb & 0xFF);
        if (c.tinted)
            EXPECT_GT(blue - red, 60) << std::hex << rgb;
        else
            EXPECT_LT(std::abs(blue - red), 10) << std::hex << rgb;
        panel->orderOut();
    }
}

TEST_F(X11OverlayPanelTest, WhereACompositorRunsTheInlineGhostIsTranslucent)
{
    // A compositor announces itself by owning the screen's compositing selection.
    const ::Window announcer = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom(display, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(display))).c_str(), False);
    XSetSelectionOwner(display, selection, announcer, CurrentTime);
    XSync(display, False);
    auto panel = X11OverlayPanel::open();
    XDestroyWindow(display, announcer);
    XSync(display, False);
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->translucent());

    const int width = 200, height = 26;
    panel->present(inlineGhost("Mmmm", width, height), frameFromTop(100, 100, width, height), OverlayTransition::fadeIn);
    EXPECT_EQ(placement(panel->window()).depth, 32);
    XImage* image = XGetImage(display, panel->window(), 0, 0, width, height, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    auto alpha = [&](int px, int py) { return static_cast<int>((XGetPixel(image, px, py) >> 24) & 0xFF); };
    // Clear around the text, opaque grey ink in it.
    EXPECT_EQ(alpha(width - 4, height / 2), 0);
    EXPECT_EQ(alpha(0, 0), 0);
    int strongest = 0;
    for (int px = 0; px < 60; ++px)
        for (int py = 0; py < height; ++py)
            strongest = std::max(strongest, alpha(px, py));
    EXPECT_GT(strongest, 200);
    XDestroyImage(image);
}

TEST_F(X11OverlayPanelTest, ScreenshotOfTheGhostAfterTheCaretInTheEditor)
{
    auto ax = AtspiAccessibility::connect();
    ASSERT_TRUE(ax);
    ASSERT_EQ(session->editor("set Thanks for the quick"), "ok");
    const AXElement focused = ax->copyAttribute(ax->systemWide(), "AXFocusedUIElement").value.asElement();
    ASSERT_TRUE(focused);
    const std::optional<Rect> last =
        ax->copyParameterizedAttribute(focused, "AXBoundsForRange", AXValue(AXRange{19, 1})).value.asRect();
    ASSERT_TRUE(last && last->width() > 0);

    auto panel = X11OverlayPanel::open();
    ASSERT_TRUE(panel);
    const int width = 110, height = static_cast<int>(last->height()) + 4;
    panel->present(inlineGhost(" reply", width, height),
                   frameFromTop(static_cast<int>(last->maxX()) - 2, static_cast<int>(last->minY()) - 2, width, height),
                   OverlayTransition::fadeIn);
    EXPECT_EQ(inputFocus(), editorWindow);
    ASSERT_EQ(session->editor("paint"), "ok");

    XImage* image = XGetImage(display, root, 0, 0, screenWidth, screenHeight, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, screenWidth, screenHeight);
    auto* pixels = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x)
            reinterpret_cast<std::uint32_t*>(pixels + y * stride)[x] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    cairo_surface_mark_dirty(picture);
    XDestroyImage(image);
    std::filesystem::create_directories(VELN_SCREENSHOTS);
    const std::string path = std::string(VELN_SCREENSHOTS) + "/x11-overlay.png";
    EXPECT_EQ(cairo_surface_write_to_png(picture, path.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(picture);

    cairo_surface_t* written = cairo_image_surface_create_from_png(path.c_str());
    EXPECT_EQ(cairo_surface_status(written), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(written), screenWidth);
    EXPECT_EQ(cairo_image_surface_get_height(written), screenHeight);
    cairo_surface_destroy(written);
}

// The application's own window system, which keeps its windows once the real desktop is added.
class OverlayTestWindows final : public WindowSystem {
public:
    std::shared_ptr<veln::Window> makeWindow(std::shared_ptr<View>, WindowStyleMask) override { return nullptr; }
    std::shared_ptr<OverlayPanel> makeOverlayPanel() override { return nullptr; }
    std::vector<std::shared_ptr<veln::Window>> visibleWindows() const override { return {}; }
    Rect screenFrame() const override { return Rect(0, 0, 640, 480); }
    void setLastWindowClosedHandler(std::function<void()> handler) override { lastClosed = std::move(handler); }
    std::function<void()> lastClosed;
};

TEST_F(X11OverlayPanelTest, TheRealDesktopPutsTheGhostOnTheSessionsScreen)
{
    Platform platform;
    auto own = std::make_shared<OverlayTestWindows>();
    platform.windows = own;
    ASSERT_TRUE(addDesktopFacilities(platform));

    auto panel = std::dynamic_pointer_cast<X11OverlayPanel>(platform.windows->makeOverlayPanel());
    ASSERT_TRUE(panel);
    panel->present(inlineGhost("on screen", 90, 20), frameFromTop(300, 200, 90, 20), OverlayTransition::fadeIn);
    EXPECT_EQ(placement(panel->window()), (OverlayPlacement{300, 200, 90, 20, true, true, placement(panel->window()).depth}));
    EXPECT_EQ(inputFocus(), editorWindow);

    // Everything else stays with the application's own window system.
    EXPECT_EQ(platform.windows->screenFrame(), Rect(0, 0, 640, 480));
    bool closed = false;
    platform.windows->setLastWindowClosedHandler([&] { closed = true; });
    ASSERT_TRUE(own->lastClosed);
    own->lastClosed();
    EXPECT_TRUE(closed);
}

} // namespace
} // namespace veln::x11
