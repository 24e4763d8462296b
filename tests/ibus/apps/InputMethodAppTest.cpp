// The whole application with the deterministic test model and its input-method engine, typing into
// Debian's own applications on the headless session (openbox, a private IBus daemon with the engine
// as the input source, each toolkit's IBus module): gedit (GTK 3), a GTK 4 text view (the tests'
// GTK 4 editor), GNOME Text Editor (GTK 4, which keeps Tab from its input method: the desktop's tap
// holds it), FeatherPad (Qt 5) and Firefox ESR. Per application: keys pass while no suggestion
// shows, the suggestion is drawn in the ghost's grey (the field's own preedit, the panel at the
// caret for Qt and Firefox, or the X11 desktop's panel where the engine does not serve the field), Tab takes one
// word once, Right arrow the rest, Esc clears it, Return ends the ghost's line and lands, a note
// typed at a person's pace lands exactly; and the engine serves exactly the fields whose keys come
// through it.
// The test framework first: Xlib's macros (None, Status, ...) break its headers.
#include <gtest/gtest.h>

#include "base/DebugLog.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "ibus/IBusSession.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/ibus/IBusDesktop.h"
#include "platform/ibus/IBusInputMethod.h"
#include "prediction/NgramModel.h"
#include "support/FirefoxNotesPage.h"
#include "support/LineBreakRoad.h"
#include "x11/HeadlessDesktop.h"
#include "x11/e2e/DesktopApp.h"
#include "x11/toolkits/ToolkitEditor.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

// What the deterministic model continues every prompt with.
constexpr const char* kContinuation = " great meeting next week!";

enum class App { gedit, gtk3Unshared, gtk4, gtk4OffTheBus, textEditor, featherpad, firefox };

struct AppCase {
    App app;
    const char* name;
    // How its input context names itself to IBus (the start of it).
    const char* client;
    // The ghost is the field's own grey preedit; otherwise the ghost panel at the caret.
    bool preedit;
    // Why the application's keys never reach the engine on this session, where they do not: its
    // toolkit's module takes the engine's focus but hands it no key. The engine then leaves the
    // field to the X11 desktop's road (its key tap, its panel), which must still work.
    const char* keysMissTheEngine = nullptr;
    // Where no ghost can be counted on after a line break: why (the keys must land all the same).
    const char* noGhostOnANewLine = nullptr;
};

const AppCase kApps[] = {
    {App::gedit, "Gedit", "gtk3-im:gedit", true},
    // The tests' GTK 3 editor without its accessibility bridge: the field's text reaches the
    // predictions only through the engine.
    {App::gtk3Unshared, "Gtk3EditorSharingNothing", "gtk3-im:veln_test_editor", true},
    {App::gtk4, "Gtk4TextView", "gtk4-im", true},
    // The same text view on a session bus where the daemon owns no name (a daemon started apart
    // from the session): its module takes the engine's focus and hands it no key.
    {App::gtk4OffTheBus, "Gtk4TextViewOffTheSessionBus", "gtk4-im", true,
     "GTK 4's IBus module sends keys only to a daemon that owns its name on the session bus"},
    {App::textEditor, "GnomeTextEditor", "gtk4-im", true, nullptr,
     "after some typing the application drops out of the accessibility desktop's list of applications as "
     "this process sees it, now and then: its field is then read from the engine (the paragraph), where "
     "GTK 4 tells no caret a ghost can be placed at"},
    {App::featherpad, "FeatherPad", "QIBusInputContext", false},
    {App::firefox, "FirefoxEsr", "gtk3-im:firefox", false},
};

bool installed(const char* program)
{
    for (const char* folder : {"/usr/bin/", "/usr/local/bin/"})
        if (::access((std::string(folder) + program).c_str(), X_OK) == 0)
            return true;
    return false;
}

// The pixels of the ghost's grey (the engine's preedit colour, the panel's text) on the screen, as a
// mask over the screen.
using GreyMask = std::vector<bool>;

GreyMask ghostGreyMask(_XDisplay* display)
{
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    GreyMask mask(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), false);
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image)
        return mask;
    // The ghost's grey is a touch blue: the edges of black text, smoothed into greys, are not.
    const unsigned long ghost = ibus::IBusInputMethod::ghostColour;
    auto channel = [](unsigned long pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y) & 0xFFFFFF;
            bool near = true;
            for (const int shift : {16, 8, 0})
                near = near && std::abs(channel(pixel, shift) - channel(ghost, shift)) <= 1;
            mask[static_cast<std::size_t>(y * width + x)] = near && channel(pixel, 0) > channel(pixel, 16);
        }
    }
    XDestroyImage(image);
    return mask;
}

// The grey pixels of `now` that were not grey `before`: how many, and where (from the screen's top left).
struct NewGrey {
    int count = 0;
    Rect bounds;
};

NewGrey newGrey(_XDisplay* display, const GreyMask& before, const GreyMask& now)
{
    const int width = DisplayWidth(display, DefaultScreen(display));
    NewGrey grey;
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
    for (std::size_t i = 0; i < now.size() && i < before.size(); ++i) {
        if (!now[i] || before[i])
            continue;
        const int x = static_cast<int>(i) % width;
        const int y = static_cast<int>(i) / width;
        ++grey.count;
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    }
    if (grey.count > 0)
        grey.bounds = Rect(minX, minY, maxX - minX + 1, maxY - minY + 1);
    return grey;
}

// The tests' GTK 3 editor started in the session with a command pipe (a named pipe it holds open
// itself) and its answers in a file; its line commands as tests/x11/editor answers them.
class PipedEditor {
public:
    PipedEditor(const std::string& folder) : m_commands(folder + "/commands"), m_answers(folder + "/answers")
    {
        // Nothing of an editor started here before.
        std::error_code ignored;
        std::filesystem::remove(m_commands, ignored);
        std::filesystem::remove(m_answers, ignored);
        ::mkfifo(m_commands.c_str(), 0600);
        std::ofstream{m_answers};
    }
    ~PipedEditor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    std::vector<std::string> argv() const
    {
        return {"sh", "-c", "exec \"$0\" <> \"$1\" > \"$2\"", VELN_TEST_EDITOR, m_commands, m_answers};
    }
    // The next line the editor writes, after `timeout` nothing.
    std::optional<std::string> nextLine(std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            std::ifstream in(m_answers, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(m_read));
            std::string line;
            if (std::getline(in, line) && !in.eof()) {
                m_read += line.size() + 1;
                return line;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            ::poll(nullptr, 0, 10);
        }
    }
    std::optional<std::string> command(const std::string& line)
    {
        if (m_fd < 0)
            m_fd = ::open(m_commands.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const std::string sent = line + "\n";
        if (m_fd < 0 || ::write(m_fd, sent.data(), sent.size()) != static_cast<ssize_t>(sent.size()))
            return std::nullopt;
        return nextLine(std::chrono::seconds(5));
    }

private:
    std::string m_commands;
    std::string m_answers;
    std::size_t m_read = 0;
    int m_fd = -1;
};

class InputMethodAppTest : public ::testing::TestWithParam<AppCase> {
protected:
    static void SetUpTestSuite()
    {
        // The daemon joins the session's bus, as a desktop's daemon does.
        auto* session = HeadlessDesktop::shared();
        const char* sessionBus = session ? std::getenv("DBUS_SESSION_BUS_ADDRESS") : nullptr;
        s_ibus = new IBusSession(false, sessionBus ? sessionBus : "");
        if (session)
            session->startWindowManager(1);
        // The toolkits type through IBus, on the test's daemon (the GTK 4 editor inherits these).
        ::setenv("GTK_IM_MODULE", "ibus", 1);
        ::setenv("QT_IM_MODULE", "ibus", 1);
        ::setenv("XMODIFIERS", "@im=ibus", 1);
    }

    static void TearDownTestSuite()
    {
        if (auto* session = HeadlessDesktop::shared())
            session->stopWindowManager();
        delete s_ibus;
        s_ibus = nullptr;
    }

    void SetUp() override
    {
        const AppCase& c = GetParam();
        if (c.app == App::gedit && !installed("gedit"))
            GTEST_SKIP() << "gedit is not installed";
        // Skipped before the application starts, which takes seconds.
        const std::string_view test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        if (test.starts_with("APasswordInputGetsNothing") && c.app != App::firefox && c.app != App::gtk3Unshared)
            GTEST_SKIP() << c.name << " shows no password input";
        if (c.app == App::textEditor && !installed("gnome-text-editor"))
            GTEST_SKIP() << "gnome-text-editor is not installed";
        if (c.app == App::featherpad && !installed("featherpad"))
            GTEST_SKIP() << "featherpad is not installed";
        if (c.app == App::firefox && !installed("firefox-esr"))
            GTEST_SKIP() << "firefox-esr is not installed";
        if ((c.app == App::gtk4 || c.app == App::gtk4OffTheBus) &&
            !ToolkitEditor::program(ToolkitEditor::Kind::gtk4))
            GTEST_SKIP() << "the GTK 4 editor was not built";
        ASSERT_TRUE(s_ibus->running()) << s_ibus->failure();
        ASSERT_NE(HeadlessDesktop::shared(), nullptr) << HeadlessDesktop::failure();
        ASSERT_TRUE(HeadlessDesktop::shared()->windowManagerRuns()) << "openbox did not start";

        DesktopApp::Options options;
        options.addFacilities = [this](Platform& platform) {
            method = ibus::addInputMethod(platform);
            return method != nullptr;
        };
        std::string failure;
        app = DesktopApp::launch(options, failure);
        ASSERT_TRUE(app) << failure;
        ASSERT_TRUE(s_ibus->setGlobalEngine("veln"));
        screen = XOpenDisplay(session().display().c_str());
        ASSERT_NE(screen, nullptr);
        ASSERT_NO_FATAL_FAILURE(startApplication());
    }

    void TearDown() override
    {
        // What the application said, for a case that failed.
        if (app && HasFailure()) {
            for (const std::string& line : DebugLog::shared().lines())
                std::fprintf(stderr, "log: %s\n", line.c_str());
            if (const char* folder = std::getenv("VELN_IBUS_SCREENSHOTS"))
                app->saveScreenshot(std::string(folder) + "/" + GetParam().name + ".png");
        }
        editor.reset();
        piped.reset();
        if (app && pid > 0)
            session().end(pid);
        if (screen)
            XCloseDisplay(screen);
        app.reset();
        method.reset();
    }

    HeadlessDesktop& session() { return app->session(); }

    std::vector<std::string> environment(const std::string& home)
    {
        return {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config", "XDG_DATA_HOME=" + home + "/data",
                "XDG_CACHE_HOME=" + home + "/cache", "GTK_IM_MODULE=ibus", "QT_IM_MODULE=ibus", "XMODIFIERS=@im=ibus",
                "IBUS_ADDRESS=" + s_ibus->address(), "IBUS_ADDRESS_FILE=" + s_ibus->addressFile(), "GDK_BACKEND=x11", "LANG=C.UTF-8", "GSETTINGS_BACKEND=memory",
                "QT_QPA_PLATFORM=xcb", "QT_ACCESSIBILITY=1", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                "GNOME_ACCESSIBILITY=1", "MOZ_CRASHREPORTER_DISABLE=1"};
    }

    void startApplication()
    {
        const AppCase& c = GetParam();
        // A home of its own for each start: an editor that keeps drafts must not bring back the
        // last case's text.
        const std::string home = session().folder() + "/home-" + c.name + "-" + std::to_string(++s_starts);
        std::filesystem::create_directories(home);
        switch (c.app) {
        case App::gedit:
            pid = session().launch({"gedit", "--standalone"}, environment(home));
            break;
        case App::gtk3Unshared: {
            piped = std::make_unique<PipedEditor>(home);
            auto env = environment(home);
            env.push_back("NO_AT_BRIDGE=1");
            pid = session().launch(piped->argv(), env);
            ASSERT_GT(pid, 0);
            ASSERT_EQ(piped->nextLine(20s), "ready");
            ASSERT_EQ(piped->command("focus text"), "ok");
            break;
        }
        case App::textEditor: {
            auto env = environment(home);
            // The GTK 4 module's key order, as for the GTK 4 editor below.
            env.push_back("IBUS_ENABLE_SYNC_MODE=1");
            pid = session().launch({"gnome-text-editor", "--standalone"}, env);
            break;
        }
        case App::featherpad:
            pid = session().launch({"featherpad", "--standalone"}, environment(home));
            break;
        case App::firefox:
            pid = session().launch(firefoxNotesPage(home), environment(home));
            break;
        case App::gtk4:
        case App::gtk4OffTheBus: {
            ::setenv("IBUS_ADDRESS", s_ibus->address().c_str(), 1);
            // IBus 1.5.27's GTK 4 module answers keys out of order when they come faster than the
            // daemon answers (typed text comes out reversed); its synchronous mode keeps the order.
            ::setenv("IBUS_ENABLE_SYNC_MODE", "1", 1);
            const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
            const std::string sessionBus = bus ? bus : "";
            if (c.app == App::gtk4OffTheBus)
                ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home + "/no-bus").c_str(), 1);
            std::string failure;
            editor = ToolkitEditor::start(ToolkitEditor::Kind::gtk4, failure);
            ::unsetenv("IBUS_ENABLE_SYNC_MODE");
            ::setenv("DBUS_SESSION_BUS_ADDRESS", sessionBus.c_str(), 1);
            ASSERT_TRUE(editor) << failure;
            pid = editor->pid();
            break;
        }
        }
        ASSERT_GT(pid, 0) << "the application did not start";
        window = session().windowOf(pid, 60s);
        ASSERT_NE(window, 0u) << "the application shows no window";
        ASSERT_TRUE(session().activate(window, 15s));
        // Its field takes the engine's focus once the window has the keyboard's, and the engine
        // serves it once one of its keys came through.
        ASSERT_TRUE(app->runUntil([&] { return method->inField() && method->field().client.starts_with(c.client); }, 30s))
            << "the application's field never reached the engine (it serves \"" << method->field().client << "\")";
        app->press(XK_Shift_L);
        const bool served = app->runUntil([&] { return method->focused(); }, c.keysMissTheEngine ? 2s : 10s);
        ASSERT_EQ(served, c.keysMissTheEngine == nullptr)
            << (served ? "a key came through the engine" : "no key came through the engine");
        if (c.app == App::firefox) {
            // A page that has just loaded may still drop a key: typed until the text area has it.
            for (int attempt = 0; attempt < 5 && appText() != "x"; ++attempt) {
                app->type("x");
                app->runUntil([&] { return appText() == "x"; }, 3s);
            }
            ASSERT_EQ(appText(), "x") << "the text area takes no keys";
            app->press(XK_BackSpace);
            ASSERT_EQ(appTextBecomes(""), "");
        }
    }

    // The application's own text: its editor's answer, or the focused field on the accessibility bus.
    std::string appText()
    {
        if (editor)
            return editor->textBecomes("", 0ms);
        if (piped)
            return HeadlessDesktop::unescapedText(piped->command("text").value_or("text <unanswered>").substr(5));
        return app->focusedText().value_or("<unreadable>");
    }

    std::string appTextBecomes(const std::string& expected, std::chrono::milliseconds timeout = 10s)
    {
        std::string text;
        app->runUntil(
            [&] {
                text = appText();
                return text == expected;
            },
            timeout);
        return text;
    }

    std::string suggestion() { return app->coordinator().overlay().currentSuggestion(); }

    LineBreakRoad road()
    {
        return LineBreakRoad{app->coordinator(), [this](char c) { app->type(std::string(1, c)); },
                             [this](const std::function<bool()>& done, std::chrono::milliseconds timeout) {
                                 return app->runUntil(done, timeout);
                             },
                             [this] { return appText(); }, GetParam().app == App::gtk3Unshared};
    }

    // Firefox's IBus module, in its default asynchronous mode, loses keys that reach it in one burst
    // (each press and release at the same instant, a whole word queued), with any engine, IBus's own
    // keyboard engine as well. Keys go there at a fast typist's pace, without waiting for each to
    // land, so the ghost still changes between them.
    void typeKeys(const std::string& typed)
    {
        if (GetParam().app != App::firefox) {
            app->type(typed);
            return;
        }
        for (const char c : typed) {
            app->type(std::string(1, c));
            app->runUntil([] { return false; }, 20ms);
        }
    }

    // Types `typed` and runs the application until the model's suggestion for `expectedLeft` shows
    // (the model's whole continuation when `whole`; a repeated one may be cut short).
    ::testing::AssertionResult typeUntilGhost(const std::string& typed, const std::string& expectedLeft,
                                              bool whole = true)
    {
        typeKeys(typed);
        const bool shown = app->runUntil(
            [&] {
                const auto& context = app->coordinator().latestContext();
                return context && context->leftText == expectedLeft &&
                       (whole ? suggestion() == kContinuation : !suggestion().empty()) && app->overlay().visible;
            },
            20s);
        if (!shown) {
            const auto& context = app->coordinator().latestContext();
            return ::testing::AssertionFailure()
                   << "no suggestion for \"" << expectedLeft << "\": the application read \""
                   << (context ? context->leftText : std::string("<nothing>")) << "\", the field holds \"" << appText()
                   << "\", the engine has \"" << method->field().leftText << "\", suggested \"" << suggestion() << "\"";
        }
        return ::testing::AssertionSuccess();
    }

    // The ghost's grey is on the screen where it was not `before`: drawn by the application or the
    // panel. `drawn` gets where.
    ::testing::AssertionResult ghostDrawn(const GreyMask& before, NewGrey* drawn = nullptr)
    {
        NewGrey grey;
        const bool shown = app->runUntil(
            [&] {
                grey = newGrey(screen, before, ghostGreyMask(screen));
                return grey.count >= 20;
            },
            10s);
        if (drawn)
            *drawn = grey;
        if (!shown)
            return ::testing::AssertionFailure() << grey.count << " new grey pixels; the client is \""
                                                 << method->field().client << "\"";
        return ::testing::AssertionSuccess();
    }

    // A click of the first mouse button at (x, y) from the screen's top left, as the user clicks.
    void click(int x, int y)
    {
        XTestFakeMotionEvent(screen, -1, x, y, 0);
        XTestFakeButtonEvent(screen, 1, True, 0);
        XTestFakeButtonEvent(screen, 1, False, 0);
        XFlush(screen);
    }

    bool ghostGone(const GreyMask& before)
    {
        return app->runUntil([&] { return newGrey(screen, before, ghostGreyMask(screen)).count < 10; }, 10s);
    }

    static inline IBusSession* s_ibus = nullptr;
    static inline int s_starts = 0;
    std::shared_ptr<ibus::IBusInputMethod> method;
    std::unique_ptr<DesktopApp> app;
    std::unique_ptr<ToolkitEditor> editor;
    std::unique_ptr<PipedEditor> piped;
    _XDisplay* screen = nullptr;
    pid_t pid = -1;
    unsigned long window = 0;
};

TEST_P(InputMethodAppTest, TheSuggestionKeys)
{
    const AppCase& c = GetParam();
    const GreyMask withoutGhost = ghostGreyMask(screen);

    // No suggestion yet: the typed keys reach the application.
    ASSERT_TRUE(typeUntilGhost("It was a", "It was a"));
    EXPECT_EQ(appTextBecomes("It was a"), "It was a") << "the ghost is not the field's text";
    NewGrey ghost;
    EXPECT_TRUE(ghostDrawn(withoutGhost, &ghost));
    if (!c.preedit && method->focused()) {
        // The panel's text starts at the caret, on its line: the caret the client told, or for a
        // browser (whose told caret lags a key) the caret its page shows on the accessibility bus.
        std::optional<Rect> caret = method->cursorRect();
        if (c.app == App::firefox) {
            const auto at = app->focusedCaret();
            const auto letter = at && *at > 0 ? app->focusedBounds(*at - 1, 1) : std::nullopt;
            caret = letter ? std::optional<Rect>(Rect(letter->maxX(), letter->minY(), 0, letter->height())) : std::nullopt;
        }
        ASSERT_TRUE(caret) << "the client told no caret";
        // Its first grey pixel: after the panel's edge and the suggestion's leading space.
        EXPECT_GE(ghost.bounds.minX(), caret->minX() - 2);
        EXPECT_LE(ghost.bounds.minX(), caret->minX() + 24);
        EXPECT_TRUE(ghost.bounds.minY() < caret->maxY() && ghost.bounds.maxY() > caret->minY())
            << "the ghost spans " << ghost.bounds.minY() << "-" << ghost.bounds.maxY() << ", the caret's line "
            << caret->minY() << "-" << caret->maxY();
    }

    // Tab takes the next word, once.
    app->press(XK_Tab);
    EXPECT_EQ(appTextBecomes("It was a great "), "It was a great ");
    ASSERT_TRUE(app->runUntil([&] { return suggestion() == "meeting next week!" && app->overlay().visible; }, 10s))
        << "the suggestion goes on with \"" << suggestion() << "\"";
    ASSERT_TRUE(app->keysHeld()) << "the ghost shows, but the key tap does not hold its keys";

    // Right arrow takes the rest.
    app->press(XK_Right);
    EXPECT_EQ(appTextBecomes("It was a great meeting next week!"), "It was a great meeting next week!");

    // Esc clears a suggestion and leaves the text alone.
    ASSERT_TRUE(typeUntilGhost(" So", "It was a great meeting next week! So", false));
    EXPECT_TRUE(ghostDrawn(withoutGhost));
    app->press(XK_Escape);
    EXPECT_TRUE(app->runUntil([&] { return suggestion().empty() && !app->overlay().visible; }, 10s));
    EXPECT_TRUE(ghostGone(withoutGhost)) << "the ghost stays drawn";
    EXPECT_EQ(appText(), "It was a great meeting next week! So");

    // With no suggestion, the keys are the application's again.
    typeKeys(" x");
    EXPECT_EQ(appTextBecomes("It was a great meeting next week! So x"), "It was a great meeting next week! So x");
    // The engine served the field throughout, or never.
    EXPECT_EQ(method->focused(), c.keysMissTheEngine == nullptr) << (c.keysMissTheEngine ? c.keysMissTheEngine : "");

    // A click elsewhere in the field while the ghost shows moves the caret and leaves the text as
    // typed. A browser may commit its composition when it resets the input method, whatever the
    // engine asked, so on X11 a browser's ghost is the panel at its caret, never a composition.
    const std::string typed = "It was a great meeting next week! So x and";
    ASSERT_TRUE(typeUntilGhost(" and", typed, false));
    NewGrey shown;
    ASSERT_TRUE(ghostDrawn(withoutGhost, &shown));
    click(static_cast<int>(shown.bounds.minX()) - 40, static_cast<int>((shown.bounds.minY() + shown.bounds.maxY()) / 2));
    // Time for the click, the reset it causes and any commit after it to reach the field.
    app->runUntil([] { return false; }, 1s);
    EXPECT_EQ(appText(), typed) << "the ghost became text";
}

TEST_P(InputMethodAppTest, EveryKeyLandsOnceInOrder)
{
    // Each key changes the ghost, and its new preedit reaches the application while later keys are
    // still on their way: none of them may be taken for the input method's own.
    const std::string typed = "It was a good day and we met at noon, so the rest of it went well";
    typeKeys(typed);
    EXPECT_EQ(appTextBecomes(typed), typed);
    EXPECT_EQ(method->focused(), GetParam().keysMissTheEngine == nullptr);

    // Return while the ghost shows is the application's line break, and ends the ghost's line.
    const std::string line = typed + "\nIt was a";
    if (const char* why = GetParam().noGhostOnANewLine) {
        typeKeys("\nIt was a\n");
        std::printf("no ghost on a new line is counted on: %s\n", why);
    } else {
        // Read through the engine alone, a field is the paragraph around the caret.
        const std::string read = GetParam().app == App::gtk3Unshared ? "It was a" : line;
        ASSERT_TRUE(typeUntilGhost("\nIt was a", read));
        ASSERT_TRUE(road().returnEndsTheGhost(read));
    }
    // A note with line breaks, typed at a person's pace while ghosts come and go.
    EXPECT_TRUE(road().typedAtAPersonsPaceLands(line + "\n", kNoteWithReturns));
}

TEST_P(InputMethodAppTest, APasswordInputGetsNothing)
{
    const AppCase& c = GetParam();
    if (c.app == App::firefox) {
        // The page's password input follows its text area: Tab goes there while no ghost shows.
        if (app->runUntil([&] { return app->overlay().visible; }, 500ms))
            app->press(XK_Escape);
        ASSERT_TRUE(app->runUntil([&] { return !app->overlay().visible; }));
        app->press(XK_Tab);
        // Typed once the browser has told the engine where its focus went, as a person types
        // after looking at the field.
        ASSERT_TRUE(app->runUntil([&] { return method->field().secure; }, 10s)) << "the password input took no focus";
    } else {
        ASSERT_EQ(piped->command("focus password"), "ok");
    }
    const int presents = app->overlay().presents;
    const std::string secret = "quixotic zebra ";
    app->type(secret);
    // Time for every reading and request the keys would start.
    app->runUntil([] { return false; }, 1s);
    EXPECT_EQ(app->overlay().presents, presents);
    EXPECT_TRUE(suggestion().empty());
    EXPECT_TRUE(method->field().leftText.empty() && method->field().rightText.empty());
    NgramModel::saveSharedIfDirty();
    for (const std::string word : {"quixotic", "zebra"}) {
        for (const std::string& line : DebugLog::shared().lines())
            EXPECT_EQ(line.find(word), std::string::npos) << line;
        for (const auto& [context, next] : NgramModel::shared().grams()) {
            EXPECT_EQ(context.find(word), std::string::npos) << context;
            EXPECT_FALSE(next.contains(word)) << context;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(DebianApplications, InputMethodAppTest, ::testing::ValuesIn(kApps),
                         [](const ::testing::TestParamInfo<AppCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace veln::test
