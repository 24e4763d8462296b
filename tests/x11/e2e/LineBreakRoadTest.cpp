// The whole application on the X11 road (its key tap and its ghost window) in Debian's gedit and in
// Chromium's text area, each started once under a window manager: Return pressed while a ghost
// shows is a line break, the ghost goes at once and none for the old line comes back, the next one
// is predicted for the new line and drawn at its start, and a note with line breaks typed at a
// person's pace lands exactly as typed.
#include "x11/e2e/DesktopApp.h"

#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "support/LineBreakRoad.h"
#include "support/SessionProcesses.h"
#include "x11/HeadlessDesktop.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

enum class App { gedit, chromium };

struct AppCase {
    App app;
    const char* name;
    const char* program;
};

const AppCase kApps[] = {
    {App::gedit, "Gedit", "gedit"},
    {App::chromium, "ChromiumTextArea", "chromium"},
};

class LineBreakRoadTest : public ::testing::TestWithParam<AppCase> {
protected:
    static void SetUpTestSuite()
    {
        auto* session = HeadlessDesktop::shared();
        // As many desktops as the other cases of the session ask for: a window manager started
        // again keeps the count the last one left on the screen.
        if (!session || !session->startWindowManager(4))
            return;
        const std::string folder = session->folder() + "/line-break";
        std::filesystem::create_directories(folder + "/home");
        const std::vector<std::string> env{"HOME=" + folder + "/home", "GNOME_ACCESSIBILITY=1", "GSETTINGS_BACKEND=memory"};
        if (SessionProcesses::installed("gedit")) {
            s_pids[0] = session->launch({"gedit", "--standalone"}, env);
            s_windows[0] = s_pids[0] > 0 ? session->windowOf(s_pids[0], 60s) : 0;
        }
        if (SessionProcesses::installed("chromium")) {
            std::ofstream(folder + "/page.html")
                << "<!doctype html><html><head><meta charset=\"utf-8\"><title>Notes</title></head><body>"
                   "<textarea id=\"notes\" rows=\"8\" cols=\"60\" autocomplete=\"off\" autofocus></textarea>"
                   "</body></html>\n";
            s_pids[1] = session->launch({"chromium", "--user-data-dir=" + folder + "/chromium",
                                         "--force-renderer-accessibility", "--no-sandbox", "--disable-gpu",
                                         "--disable-quic", "--no-first-run", "--no-default-browser-check",
                                         "--disable-background-networking", "--disable-component-update",
                                         "--disable-sync", "--disable-features=Translate", "--password-store=basic",
                                         "file://" + folder + "/page.html"},
                                        env);
            s_windows[1] = s_pids[1] > 0 ? session->windowOf(s_pids[1], 60s) : 0;
        }
    }

    static void TearDownTestSuite()
    {
        auto* session = HeadlessDesktop::shared();
        if (!session)
            return;
        for (pid_t& pid : s_pids) {
            if (pid > 0)
                session->end(pid, SIGKILL);
            pid = 0;
        }
        session->stopWindowManager();
        session->activate(session->windowOf(session->editorPid()));
    }

    void SetUp() override
    {
        const AppCase& c = GetParam();
        if (!SessionProcesses::installed(c.program))
            GTEST_SKIP() << c.program << " is not installed";
        auto* session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        ASSERT_TRUE(session->windowManagerRuns()) << "openbox did not start";
        const unsigned long window = s_windows[static_cast<int>(c.app)];
        ASSERT_NE(window, 0u) << c.program << " shows no window";
        std::string failure;
        app = DesktopApp::launch({}, failure);
        ASSERT_TRUE(app) << failure;
        ASSERT_TRUE(session->activate(window, 15s)) << c.program << "'s window does not become active";
        ASSERT_NO_FATAL_FAILURE(emptyField());
    }

    void TearDown() override
    {
        if (app && HasFailure())
            DesktopApp::printLog();
    }

    // The field focused, empty and read as such by the application: what an earlier case typed is
    // selected and deleted, a key typed and taken back shows that the application reads the field.
    void emptyField()
    {
        auto& ax = *Platform::current().accessibility;
        const auto focusedRole = [&] {
            const AXElement e = ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement").value.asElement();
            return e ? ax.copyAttribute(e, "AXRole").value.asString().value_or("") : std::string();
        };
        ASSERT_TRUE(app->runUntil([&] { return focusedRole() == "AXTextArea"; }, 30s))
            << "the text field does not get the focus (the focus is a \"" << focusedRole() << "\")";
        for (int attempt = 0; attempt < 3 && app->focusedText() != "x"; ++attempt) {
            app->press(XK_Escape);
            app->pressWith(XK_Control_L, XK_a);
            app->press(XK_BackSpace);
            app->type("x");
            app->runUntil([&] { return app->focusedText() == "x"; }, 3s);
        }
        ASSERT_EQ(app->focusedText(), "x") << "the field takes no keys";
        ASSERT_TRUE(app->runUntil([&] { return read() == "x"; }, 10s)) << "the application does not read the field";
        app->press(XK_BackSpace);
        ASSERT_TRUE(app->runUntil([&] { return app->focusedText() == "" && read() == ""; }, 10s));
    }

    std::string read()
    {
        const auto& context = app->coordinator().latestContext();
        return context ? context->leftText : "<nothing>";
    }

    LineBreakRoad road()
    {
        return LineBreakRoad{app->coordinator(), [this](char c) { app->type(std::string(1, c)); },
                             [this](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
                                 return app->runUntil(done, timeout);
                             },
                             [this] { return fieldText(); }};
    }

    // The field's text as typed. Chromium's text area tells a text that ends in a line break with
    // one more on the bus: its empty last line.
    std::string fieldText()
    {
        std::string text = app->focusedText().value_or("<unreadable>");
        if (GetParam().app == App::chromium && text.ends_with("\n\n"))
            text.pop_back();
        return text;
    }

    static inline pid_t s_pids[2] = {0, 0};
    static inline unsigned long s_windows[2] = {0, 0};
    std::unique_ptr<DesktopApp> app;
};

TEST_P(LineBreakRoadTest, ReturnWithAGhostIsALineBreakAndTheNextGhostStartsTheNewLine)
{
    ASSERT_TRUE(app->typeUntilGhost("It was a", "It was a", {.suggestion = true, .overlayText = false}));
    const Rect firstLine = app->overlay().frame;
    ASSERT_TRUE(road().returnEndsTheGhost("It was a"));

    // Drawn on the new line, where its first character goes: the field's first character's left
    // edge, one line below the first ghost.
    ASSERT_TRUE(app->runUntil([&] { return app->overlay().visible && app->overlay().text.find("great") != std::string::npos; }));
    const auto first = app->focusedBounds(0, 1);
    ASSERT_TRUE(first);
    const Rect shown = app->overlay().frame;
    EXPECT_LE(std::abs(shown.minX() - first->minX()), 10.0)
        << "the ghost starts at " << shown.minX() << ", the line at " << first->minX();
    EXPECT_GE(firstLine.minY() - shown.minY(), 0.5 * first->height())
        << "the ghost is at " << shown.minY() << ", the first line's at " << firstLine.minY() << " (from the bottom)";
    EXPECT_LE(firstLine.minY() - shown.minY(), 1.5 * first->height());

    // Tab takes the new line's first word, on the new line.
    app->press(XK_Tab);
    EXPECT_EQ(app->focusedTextBecomes("It was a\ngreat "), "It was a\ngreat ");
}

TEST_P(LineBreakRoadTest, ANoteTypedAtAPersonsPaceLandsExactly)
{
    EXPECT_TRUE(road().typedAtAPersonsPaceLands("", kNoteWithReturns));
}

INSTANTIATE_TEST_SUITE_P(DebianApplications, LineBreakRoadTest, ::testing::ValuesIn(kApps),
                         [](const ::testing::TestParamInfo<AppCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace veln::test
