// The whole application with the deterministic test model over writing applications that draw
// their text their own way, installed from Debian and started once for all their cases (each
// focused before the application starts, its document emptied): LibreOffice Writer's new document
// in its GTK 3 window, and KDE's KWrite. The ghost comes within a second of typing on the first
// line and on the third (after lines that open the editor's own word completion), within 10
// pixels of the typed text as the screen shows it; Tab and Right arrow insert once; a sentence
// typed at a person's pace, a Return in it, lands as typed; Return with a ghost showing is one
// line break and leaves no ghost of the old line.
#include "base/Text.h"
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "coordinator/PredictionLog.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "support/SessionProcesses.h"
#include "x11/HeadlessDesktop.h"
#include "x11/e2e/DesktopApp.h"
#include "x11/toolkits/ScreenInk.h"

// Before Xlib, whose macros (None) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

enum class Writer { libreOffice, kwrite };

struct Installed {
    const char* name;
    const char* program;
    // The class of its main window (its windows belong to a process its launcher started).
    const char* windowClass;
    // Each paragraph is an element of its own, whose text alone is read.
    bool paragraphs;
};

const Installed& installed(Writer writer)
{
    static const Installed libreOffice{"LibreOffice Writer", "/usr/bin/soffice", "libreoffice-writer", true};
    static const Installed kwrite{"KWrite", "/usr/bin/kwrite", "kwrite", false};
    return writer == Writer::libreOffice ? libreOffice : kwrite;
}

// One start of an application for all its cases.
struct Running {
    pid_t pid = 0;
    unsigned long window = 0;
    std::chrono::steady_clock::duration startedIn{};
};

class WritingApplicationsTest : public ::testing::TestWithParam<Writer> {
protected:
    static void SetUpTestSuite()
    {
        auto* session = HeadlessDesktop::shared();
        if (session)
            session->startWindowManager(1);
    }

    static void TearDownTestSuite()
    {
        auto* session = HeadlessDesktop::shared();
        if (!session)
            return;
        for (auto& [writer, running] : started()) {
            if (running.pid <= 0)
                continue;
            // The launcher's children first: it would not take them along.
            for (pid_t child : SessionProcesses::descendantsOf(running.pid))
                ::kill(child, SIGKILL);
            session->end(running.pid, SIGKILL);
        }
        started().clear();
        session->stopWindowManager();
        session->activate(session->windowOf(session->editorPid()));
    }

    static std::map<Writer, Running>& started()
    {
        static std::map<Writer, Running> running;
        return running;
    }

    // The application, started on first use with a profile and an empty document of its own.
    static const Running& start(Writer writer, HeadlessDesktop& session)
    {
        auto [it, fresh] = started().try_emplace(writer);
        if (!fresh)
            return it->second;
        Running& running = it->second;
        const auto begun = std::chrono::steady_clock::now();
        if (writer == Writer::libreOffice) {
            // A profile of this run's own (the session's folder goes with it); the GTK 3 window
            // people get with libreoffice-gtk3 installed.
            running.pid = session.launch({"soffice", "--writer", "--norestore", "--nologo",
                                          "-env:UserInstallation=file://" + session.folder() + "/libreoffice-profile"},
                                         {"SAL_USE_VCLPLUGIN=gtk3"});
        } else {
            const std::string document = session.folder() + "/kwrite-note.txt";
            std::ofstream(document).close();
            // A text font a few sizes up from the default, as people set it: the ghost follows
            // the editor's own lines and letters, which no guess from a font of the desktop's gives.
            std::filesystem::create_directories(session.folder() + "/.config");
            std::ofstream(session.folder() + "/.config/kwriterc")
                << "[KTextEditor Renderer]\nFont=monospace,13,-1,5,50,0,0,0,0,0\n";
            running.pid = session.launch({"kwrite", document}, {"QT_QPA_PLATFORM=xcb"});
        }
        if (running.pid > 0)
            running.window = session.windowOfClass(installed(writer).windowClass, 240s);
        running.startedIn = std::chrono::steady_clock::now() - begun;
        return running;
    }

    void SetUp() override
    {
        const Installed& writer = installed(GetParam());
        if (::access(writer.program, X_OK) != 0)
            GTEST_SKIP() << writer.program << " is not installed (scripts/bootstrap installs it)";
        session = HeadlessDesktop::shared();
        ASSERT_TRUE(session) << HeadlessDesktop::failure();
        ASSERT_TRUE(session->windowManagerRuns()) << "openbox did not start";
        running = &start(GetParam(), *session);
        ASSERT_NE(running->window, 0UL) << writer.name << " shows no window";
        RecordProperty("started_in_ms",
                       static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(running->startedIn).count()));
        ASSERT_TRUE(session->activate(running->window, 15s)) << writer.name << "'s window does not become active";
        user = XOpenDisplay(session->display().c_str());
        ASSERT_NE(user, nullptr);
        // What an earlier case wrote goes, before the application watches.
        chord(XK_Control_L, XK_a);
        chord(0, XK_Delete);
        std::string failure;
        app = DesktopApp::launch({}, failure);
        ASSERT_TRUE(app) << failure;
        ASSERT_TRUE(app->runUntil([&] { return documentText() == ""; }, 60s))
            << writer.name << "'s empty document is not focused on the accessibility bus (it holds \""
            << documentText().value_or("<nothing>") << "\")";
        // The empty document is read before anything is typed.
        ASSERT_TRUE(app->runUntil([&] {
            const auto& context = app->coordinator().latestContext();
            return context && context->leftText.empty();
        }, 10s)) << "the application does not read " << writer.name << "'s document";
    }

    void TearDown() override
    {
        if (app && HasFailure())
            DesktopApp::printLog();
        app.reset();
        if (user)
            XCloseDisplay(user);
    }

    const Installed& writer() const { return installed(GetParam()); }

    // One press of `key`, with `modifier` held when it is not 0, typed before the application runs.
    void chord(unsigned long modifier, unsigned long key)
    {
        const ::KeyCode held = modifier ? XKeysymToKeycode(user, modifier) : 0;
        const ::KeyCode pressed = XKeysymToKeycode(user, key);
        if (held)
            XTestFakeKeyEvent(user, held, True, CurrentTime);
        XTestFakeKeyEvent(user, pressed, True, CurrentTime);
        XTestFakeKeyEvent(user, pressed, False, CurrentTime);
        if (held)
            XTestFakeKeyEvent(user, held, False, CurrentTime);
        XSync(user, False);
    }

    // The document's text as the accessibility bus tells it, its lines (paragraphs) joined by
    // line breaks.
    std::optional<std::string> documentText()
    {
        auto& ax = *Platform::current().accessibility;
        const AXElement focused = ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement").value.asElement();
        if (!focused)
            return std::nullopt;
        if (!writer().paragraphs)
            return ax.copyAttribute(focused, "AXValue").value.asString();
        const AXElement document = ax.copyAttribute(focused, "AXParent").value.asElement();
        const auto paragraphs = document ? ax.copyAttribute(document, "AXChildren").value.asElements() : std::nullopt;
        if (!paragraphs)
            return std::nullopt;
        std::string text;
        for (std::size_t i = 0; i < paragraphs->size(); ++i) {
            const auto value = ax.copyAttribute((*paragraphs)[i], "AXValue").value.asString();
            if (!value)
                return std::nullopt;
            text += (i ? "\n" : "") + *value;
        }
        return text;
    }

    std::string documentTextBecomes(const std::string& expected, std::chrono::milliseconds timeout = 10s)
    {
        std::string text;
        app->runUntil(
            [&] {
                text = documentText().value_or("<unreadable>");
                return text == expected;
            },
            timeout);
        return text;
    }

    // What the application reads before the caret once the document holds `text` with the caret at
    // its end: the caret's paragraph where each is an element of its own.
    std::string leftTextOf(const std::string& text) const
    {
        const auto lastBreak = text.rfind('\n');
        return writer().paragraphs && lastBreak != std::string::npos ? text.substr(lastBreak + 1) : text;
    }

    // Types `typed` (a line break presses Return) at once.
    void typeLines(const std::string& typed)
    {
        for (std::size_t start = 0;;) {
            const std::size_t end = typed.find('\n', start);
            app->type(std::string_view(typed).substr(start, end - start));
            if (end == std::string::npos)
                break;
            app->press(XK_Return);
            start = end + 1;
        }
    }

    // Types `typed` after what the document holds (`before`) and runs the application until the
    // model's ghost for it is drawn inline; `shownAfter`: how long after the last key.
    ::testing::AssertionResult typeUntilGhost(const std::string& before, const std::string& typed,
                                              std::chrono::milliseconds& shownAfter)
    {
        const int presents = app->overlay().presents;
        typeLines(typed);
        const auto sent = std::chrono::steady_clock::now();
        const std::string expectedLeft = leftTextOf(before + typed);
        const bool shown = app->runUntil([&] {
            const auto& context = app->coordinator().latestContext();
            return context && context->leftText == expectedLeft && app->overlay().visible
                   && app->overlay().presents > presents && app->overlay().text == DesktopApp::kContinuation
                   && app->coordinator().overlay().currentSuggestion() == DesktopApp::kContinuation
                   && app->coordinator().overlay().paintedLeftText() == expectedLeft;
        });
        shownAfter = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        if (shown)
            return ::testing::AssertionSuccess();
        const auto& context = app->coordinator().latestContext();
        return ::testing::AssertionFailure() << writer().name << " holds \"" << documentText().value_or("<unreadable>")
                                             << "\"; no inline ghost for \"" << typed << "\": the application read \""
                                             << (context ? context->leftText : std::string("<nothing>"))
                                             << "\", the overlay shows \"" << app->overlay().text << "\""
                                             << (app->overlay().visible ? "" : " (hidden)");
    }

    // The ghost on screen starts within 10 pixels of the end of the typed text as the application
    // drew it (the last line of text around the ghost, in the field: the caret's line is the
    // document's last), and its middle is within 10 pixels of that line's. Esc takes the ghost
    // away first: without a compositor its panel hides what lies under it.
    ::testing::AssertionResult ghostAtTheTypedText()
    {
        const auto shown = app->onScreen(app->overlay().window);
        if (!shown || !shown->viewable)
            return ::testing::AssertionFailure() << "the overlay window is not shown";
        app->press(XK_Escape);
        if (!app->runUntil([&] {
                const auto now = app->onScreen(app->overlay().window);
                return !app->overlay().visible && now && !now->viewable;
            }))
            return ::testing::AssertionFailure() << "Esc does not take the ghost away";
        const auto text = typedLineNear(*shown, shown->x + shown->width + 40);
        if (!text)
            return ::testing::AssertionFailure() << "no text on screen near the ghost at " << shown->x << ","
                                                 << shown->y;
        const double ghostMiddle = shown->y + shown->height / 2.0;
        const double textMiddle = (text->minY() + text->maxY()) / 2;
        if (std::abs(shown->x - text->maxX()) > 10 || std::abs(ghostMiddle - textMiddle) > 10)
            return ::testing::AssertionFailure()
                   << "the ghost was at " << shown->x << "," << shown->y << " " << shown->width << "x" << shown->height
                   << ", the typed text is at " << text->minX() << "," << text->minY() << " " << text->width() << "x"
                   << text->height();
        return ::testing::AssertionSuccess();
    }

    // The box of the last line of text on screen on the rows around `ghost`, within the focused
    // field from its top left (what lies left of it or above, line numbers and bars, is the
    // editor's own) to `right`.
    std::optional<Rect> typedLineNear(const DesktopApp::OnScreen& ghost, double right)
    {
        auto& ax = *Platform::current().accessibility;
        const AXElement focused = ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement").value.asElement();
        const auto field = focused ? ax.copyAttribute(focused, "AXPosition").value.asPoint() : std::nullopt;
        const double left = field ? field->x : 0;
        const double top = std::max<double>(ghost.y - 40, field ? field->y : 0);
        const Rect around(left, top, right - left, ghost.y + ghost.height + 40 - top);
        std::vector<Rect> lines;
        // The application paints on its own time after the key.
        app->runUntil([&] { return !(lines = ScreenInk::read(session->display(), around).lines()).empty(); }, 3s);
        return lines.empty() ? std::nullopt : std::optional<Rect>(lines.back());
    }

    void saveScreenshot(const std::string& what)
    {
        std::string name = writer().name;
        std::replace(name.begin(), name.end(), ' ', '-');
        const std::string picture = std::string(VELN_SCREENSHOTS) + "/" + name + "-" + what + ".png";
        EXPECT_TRUE(app->saveScreenshot(picture)) << picture;
    }

    HeadlessDesktop* session = nullptr;
    const Running* running = nullptr;
    _XDisplay* user = nullptr;
    std::unique_ptr<DesktopApp> app;
};

TEST_P(WritingApplicationsTest, TheGhostComesAtTheTypedTextOnTheFirstLineAndTheThird)
{
    std::chrono::milliseconds shownAfter{};
    ASSERT_TRUE(typeUntilGhost("", "It was a", shownAfter));
    RecordProperty("ghost_after_last_key_ms_line1", static_cast<int>(shownAfter.count()));
    saveScreenshot("ghost-line-1");
    EXPECT_TRUE(ghostAtTheTypedText());

    // Words the editor's own completion knows (KWrite opens its list, whose entry takes the
    // accessible focus while the text keeps the keys, and drops it again): the third line's text
    // is read and its ghost drawn there all the same, at the end of a longer line.
    const std::string above = "It was a wonderful day\nA wondrous one\n";
    typeLines(" wonderful day\nA wondrous one\n");
    ASSERT_EQ(documentTextBecomes(above), above);
    const std::string third = "We met at the station and it was a";
    ASSERT_TRUE(typeUntilGhost(above, third, shownAfter));
    RecordProperty("ghost_after_last_key_ms_line3", static_cast<int>(shownAfter.count()));
    saveScreenshot("ghost-line-3");
    EXPECT_TRUE(ghostAtTheTypedText());
    EXPECT_EQ(documentText(), above + third) << "the ghost is only shown";
}

TEST_P(WritingApplicationsTest, TabAndRightArrowInsertExactlyOnce)
{
    if (!app->holdsKeys())
        GTEST_SKIP() << "the session's key tap only listens: the keys would reach " << writer().name;
    // On the third line, after the editor's own completion list came and went (in KWrite its entry
    // had the accessible focus for a while): the field accepted into is the one typed in.
    const std::string above = "It was a wonderful day\nA wondrous one\n";
    typeLines(above);
    ASSERT_EQ(documentTextBecomes(above), above);
    std::chrono::milliseconds shownAfter{};
    ASSERT_TRUE(typeUntilGhost(above, "It was a", shownAfter));
    app->press(XK_Tab);
    const std::string word = above + "It was a great ";
    EXPECT_EQ(documentTextBecomes(word), word);
    ASSERT_TRUE(app->runUntil([&] {
        return app->coordinator().overlay().currentSuggestion() == "meeting next week!" && app->overlay().visible;
    })) << "the ghost after Tab shows \"" << app->overlay().text << "\"";
    app->press(XK_Right);
    const std::string whole = above + "It was a great meeting next week!";
    EXPECT_EQ(documentTextBecomes(whole), whole);
    // Once the application has read the field after the insertion and its request has answered,
    // nothing more came: each key inserted once.
    const std::string left = leftTextOf(whole);
    ASSERT_TRUE(app->runUntil([&] {
        const auto& context = app->coordinator().latestContext();
        const auto& records = PredictionLog::shared().records();
        return context && context->leftText == left && !app->coordinator().debouncePending() && !records.empty()
               && records.back().typed == text::graphemeSuffix(left, PredictionLog::Record::typedChars);
    }));
    EXPECT_EQ(documentText(), whole);
    EXPECT_EQ(app->focusedCaret(), static_cast<std::int64_t>(left.size()));
}

TEST_P(WritingApplicationsTest, ASentenceTypedAtAPersonsPaceLandsAsTyped)
{
    // A Return in the middle, after a word no completion of the editor's own takes up.
    const std::string sentence = "Please send me the notes from today\nand the plans for Monday";
    ASSERT_EQ(sentence.size(), 60U);
    // A key every 40 to 80 ms, in an order that does not repeat with the words.
    const std::array<int, 7> gaps{52, 71, 44, 80, 63, 40, 58};
    for (std::size_t i = 0; i < sentence.size(); ++i) {
        if (sentence[i] == '\n')
            app->press(XK_Return);
        else
            app->type(sentence.substr(i, 1));
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(gaps[i % gaps.size()]);
        // The application runs meanwhile: ghosts come and go under the typing.
        app->runUntil([&] { return std::chrono::steady_clock::now() >= next; }, 1s);
    }
    EXPECT_EQ(documentTextBecomes(sentence), sentence);
}

TEST_P(WritingApplicationsTest, ReturnWithAGhostShowingIsALineBreakAndLeavesNoGhostOfTheOldLine)
{
    std::chrono::milliseconds shownAfter{};
    ASSERT_TRUE(typeUntilGhost("", "It was a", shownAfter));
    const auto ghost = app->onScreen(app->overlay().window);
    ASSERT_TRUE(ghost && ghost->viewable);
    const auto oldLine = typedLineNear(*ghost, ghost->x);
    ASSERT_TRUE(oldLine) << "no typed text on screen left of the ghost";
    const int hides = app->overlay().hides;
    const int presents = app->overlay().presents;
    app->press(XK_Return);

    const std::string text = "It was a\n";
    EXPECT_EQ(documentTextBecomes(text), text);
    const std::string newLeft = leftTextOf(text);
    // Read, and its request answered (or none made: the last one was called off).
    ASSERT_TRUE(app->runUntil([&] {
        const auto& context = app->coordinator().latestContext();
        const auto& records = PredictionLog::shared().records();
        const bool answered = !records.empty() && records.back().typed == text::graphemeSuffix(newLeft, PredictionLog::Record::typedChars);
        return context && context->leftText == newLeft && !app->coordinator().debouncePending()
               && (!app->coordinator().requestLive() || answered);
    })) << "the new line is not read: the application read \""
        << (app->coordinator().latestContext() ? app->coordinator().latestContext()->leftText : std::string("<nothing>"))
        << "\"" << (app->coordinator().debouncePending() ? ", a request is due" : "")
        << (app->coordinator().requestLive() ? ", a request runs" : "");
    // The old line's ghost went before anything else was drawn.
    EXPECT_GT(app->overlay().hides, hides) << "the ghost was never hidden after Return";
    // Whatever shows now is the new line's: predicted from it and drawn on it.
    if (!app->coordinator().overlay().currentSuggestion().empty()) {
        EXPECT_GT(app->overlay().presents, presents);
        EXPECT_EQ(app->coordinator().overlay().paintedLeftText(), newLeft) << "a ghost of the old line stays";
        const auto shown = app->onScreen(app->overlay().window);
        ASSERT_TRUE(shown && shown->viewable);
        EXPECT_GT(shown->y + shown->height / 2.0, oldLine->maxY()) << "the ghost is drawn on the old line";
    }
    EXPECT_EQ(documentText(), text) << "Return landed more than once";
}

INSTANTIATE_TEST_SUITE_P(Installed, WritingApplicationsTest, ::testing::Values(Writer::libreOffice, Writer::kwrite),
                         [](const ::testing::TestParamInfo<Writer>& param) {
                             return param.param == Writer::libreOffice ? std::string("LibreOfficeWriter")
                                                                       : std::string("KWrite");
                         });

} // namespace
} // namespace veln::test
