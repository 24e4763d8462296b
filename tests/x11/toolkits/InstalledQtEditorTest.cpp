// The whole application with the deterministic test model over an installed Qt 5 editor, Debian's
// FeatherPad, focused before the application starts: with the caret on the third line the ghost is
// drawn on that line right after the typed text (as the screen shows it), and Tab and Right arrow
// put the words into the document the editor then saves, without the keys reaching it.
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "x11/HeadlessDesktop.h"
#include "x11/e2e/DesktopApp.h"
#include "x11/toolkits/ScreenInk.h"

// Before Xlib, whose macros (None) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fstream>
#include <string>

#include <unistd.h>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kProgram = "/usr/bin/featherpad";

// One press of Control with the key of `keySym`, typed with XTest on a connection of its own.
void pressWithControl(const std::string& display, KeySym keySym)
{
    Display* x = XOpenDisplay(display.c_str());
    if (!x)
        return;
    const ::KeyCode control = XKeysymToKeycode(x, XK_Control_L);
    const ::KeyCode key = XKeysymToKeycode(x, keySym);
    XTestFakeKeyEvent(x, control, True, CurrentTime);
    XTestFakeKeyEvent(x, key, True, CurrentTime);
    XTestFakeKeyEvent(x, key, False, CurrentTime);
    XTestFakeKeyEvent(x, control, False, CurrentTime);
    XCloseDisplay(x);
}

class InstalledQtEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::access(kProgram, X_OK) != 0)
            GTEST_SKIP() << kProgram << " is not installed (scripts/bootstrap installs it)";
        session = HeadlessDesktop::shared();
        ASSERT_TRUE(session) << HeadlessDesktop::failure();
        document = session->folder() + "/note.txt";
        std::ofstream(document).close();
        // A process of its own: a running instance would otherwise take the file and the window.
        // Started as a user starts it: it finds the accessibility bus by the address on the root
        // window.
        editor = session->launch({kProgram, "--standalone", document},
                                 {"QT_QPA_PLATFORM=xcb", "XDG_CONFIG_HOME=" + session->folder() + "/featherpad-config"});
        ASSERT_GT(editor, 0);
        editorWindow = session->windowOf(editor);
        ASSERT_NE(editorWindow, 0UL) << "FeatherPad shows no window";
        ASSERT_TRUE(session->activate(editorWindow));
        std::string failure;
        app = DesktopApp::launch({}, failure);
        ASSERT_TRUE(app) << failure;
        // Its text view has the focus once the application reads the empty document there.
        ASSERT_TRUE(app->runUntil([&] { return app->focusedText() == std::string(); }, 20s))
            << "FeatherPad's text is not focused on the accessibility bus";
    }

    void TearDown() override
    {
        app.reset();
        if (editor > 0)
            session->end(editor, SIGKILL);
    }

    // Types `lines` (the last without a line break after it) and runs the application until the
    // model's ghost for all of it is drawn.
    ::testing::AssertionResult typeUntilGhost(const std::string& lines)
    {
        return app->typeUntilGhost(lines, lines, {.suggestion = false, .overlayText = true});
    }

    // Once the editor holds `expected` (as the accessibility bus tells), the document FeatherPad
    // writes on Ctrl+S, without the line break it ends a saved file with.
    std::string savedDocumentOnceItHolds(const std::string& expected)
    {
        std::optional<std::string> held;
        if (!app->runUntil([&] { return (held = app->focusedText()) == expected; }))
            return "<the editor holds \"" + held.value_or("<nothing>") + "\">";
        pressWithControl(session->display(), XK_s);
        std::string saved;
        app->runUntil(
            [&] {
                std::ifstream file(document);
                saved.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
                if (saved.ends_with('\n'))
                    saved.pop_back();
                return saved == expected;
            },
            5s);
        return saved;
    }

    HeadlessDesktop* session = nullptr;
    std::string document;
    pid_t editor = 0;
    unsigned long editorWindow = 0;
    std::unique_ptr<DesktopApp> app;
};

TEST_F(InstalledQtEditorTest, TheGhostSitsAfterTheTextOnTheCaretsLine)
{
    // Short lines above: the strip just left of the ghost then holds the third line's text alone.
    ASSERT_TRUE(typeUntilGhost("One\nTwo\nIt was a"));
    const auto shown = app->onScreen(app->overlay().window);
    ASSERT_TRUE(shown && shown->viewable) << "the overlay window is not shown";
    // Only the text view's rows: the tab bar above it holds text too.
    auto& ax = *Platform::current().accessibility;
    const AXElement focused = ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement").value.asElement();
    ASSERT_TRUE(focused);
    const auto position = ax.copyAttribute(focused, "AXPosition").value.asPoint();
    const auto size = ax.copyAttribute(focused, "AXSize").value.asSize();
    ASSERT_TRUE(position && size);
    const int top = static_cast<int>(position->y);
    const int bottom = static_cast<int>(position->y + size->height);
    // The text just before the caret as the screen shows it (the editor paints on its own time).
    std::optional<Rect> text;
    app->runUntil([&] {
        text = ScreenInk::read(session->display(), Rect(shown->x - 14, top, 12, bottom - top)).box();
        return text.has_value();
    }, 3s);
    ASSERT_TRUE(text) << "no text on screen just left of the ghost at " << shown->x << "," << shown->y;
    const int first = static_cast<int>(text->minY());
    const int last = static_cast<int>(text->maxY()) - 1;
    const int textMiddle = (first + last) / 2;
    EXPECT_LE(last - first, shown->height) << "the strip left of the ghost spans more than one line";
    EXPECT_TRUE(shown->y <= textMiddle && textMiddle <= shown->y + shown->height)
        << "the ghost spans rows " << shown->y << " to " << shown->y + shown->height
        << ", the typed text before it rows " << first << " to " << last;
}

TEST_F(InstalledQtEditorTest, TabAndRightArrowGoIntoTheDocument)
{
    if (!app->holdsKeys())
        GTEST_SKIP() << "the session's key tap only listens: the keys would reach the editor";
    const std::string typed = "One\nTwo\nIt was a";
    ASSERT_TRUE(typeUntilGhost(typed));
    app->press(XK_Tab);
    ASSERT_TRUE(app->runUntil([&] {
        return app->coordinator().overlay().currentSuggestion() == "meeting next week!" && app->overlay().visible;
    })) << "the ghost after Tab shows \"" << app->overlay().text << "\"";
    std::optional<std::string> text;
    EXPECT_TRUE(app->runUntil([&] { return (text = app->focusedText()) == typed + " great "; }))
        << "the editor holds \"" << text.value_or("<nothing>") << "\"";
    app->press(XK_Right);
    // The saved file is the editor's own account: a Tab or a Right arrow that reached it would
    // show there too.
    EXPECT_EQ(savedDocumentOnceItHolds(typed + " great meeting next week!"), typed + " great meeting next week!");
}

} // namespace
} // namespace veln::test
