// The whole application with the deterministic test model over editors of other toolkits (GTK 4,
// Qt 5), each focused before the application starts: the ghost comes up soon after typing, at the
// caret as the toolkit lays it out (on the caret's line when the caret is on a later line), the
// field's frame is where the toolkit shows it, and Tab and Right arrow insert into the editor
// without reaching it.
#include "coordinator/AppCoordinator.h"
#include "coordinator/GhostOverlayController.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "x11/e2e/DesktopApp.h"
#include "x11/toolkits/ToolkitEditor.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace veln::test {
namespace {

using namespace std::chrono_literals;

class ToolkitGhostTest : public ::testing::TestWithParam<ToolkitEditor::Kind> {
protected:
    void SetUp() override
    {
        if (!ToolkitEditor::program(GetParam()))
            GTEST_SKIP() << "the " << ToolkitEditor::name(GetParam()) << " editor was not built (toolkit not found)";
        std::string failure;
        // The editor has the focus before the application starts: it must find the focused text
        // without having seen the focus arrive.
        editor = ToolkitEditor::start(GetParam(), failure);
        ASSERT_TRUE(editor) << failure;
        app = DesktopApp::launch({}, failure);
        ASSERT_TRUE(app) << failure;
    }

    void TearDown() override
    {
        // What the application said, for a case that failed.
        if (app && HasFailure())
            DesktopApp::printLog();
    }

    // Types `typed` after `before` and runs the application until the model's ghost for it is on
    // screen. `readWithin`: how long after the last key sent the application had read all of it.
    ::testing::AssertionResult typeUntilGhost(const std::string& before, const std::string& typed,
                                              std::chrono::milliseconds* readWithin = nullptr)
    {
        return app->typeUntilGhost(typed, before + typed, {}, readWithin);
    }

    // The overlay's window on the screen starts at the caret the editor itself lays out, and spans
    // the middle of the caret's line.
    ::testing::AssertionResult ghostAtTheCaret(double tolerance)
    {
        const auto caret = editor->caretRect();
        if (!caret)
            return ::testing::AssertionFailure() << "the editor does not tell its caret";
        const auto shown = app->onScreen(app->overlay().window);
        if (!shown || !shown->viewable)
            return ::testing::AssertionFailure() << "the overlay window is not shown";
        const double lineMiddle = caret->minY() + caret->height() / 2;
        if (std::abs(shown->x - caret->minX()) > tolerance || shown->y > lineMiddle
            || shown->y + shown->height < lineMiddle)
            return ::testing::AssertionFailure()
                   << "the overlay is at " << shown->x << "," << shown->y << " " << shown->width << "x" << shown->height
                   << ", the caret at " << caret->minX() << "," << caret->minY() << " " << caret->height() << " high";
        return ::testing::AssertionSuccess();
    }

    // The editor's own text once it is `expected`, or what it is after the time-out; the
    // application runs meanwhile (it inserts on its main loop).
    std::string editorTextBecomes(const std::string& expected)
    {
        std::string text;
        app->runUntil([&] {
            text = editor->textBecomes(expected, 0ms);
            return text == expected;
        });
        return text;
    }

    // The keys the editor got since the last ask. A Shift press typed after them is the barrier:
    // once the editor has it, it has everything typed before it that was not held back.
    std::string keysTheEditorGot()
    {
        app->press(XK_Shift_L);
        std::string keys;
        app->runUntil(
            [&] {
                keys += editor->command("keys").value_or("keys").substr(4);
                return keys.find("Shift") != std::string::npos;
            },
            5s);
        return keys;
    }

    std::unique_ptr<ToolkitEditor> editor;
    std::unique_ptr<DesktopApp> app;
};

TEST_P(ToolkitGhostTest, TheFieldIsWhereTheToolkitLaysItOut)
{
    // Read as the application reads it, against the toolkit's own layout carried to the screen.
    auto& ax = *Platform::current().accessibility;
    const AXElement focused = ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement").value.asElement();
    ASSERT_TRUE(focused);
    const auto position = ax.copyAttribute(focused, "AXPosition").value.asPoint();
    const auto size = ax.copyAttribute(focused, "AXSize").value.asSize();
    const auto laidOut = editor->fieldRect();
    ASSERT_TRUE(position && size && laidOut);
    EXPECT_NEAR(position->x, laidOut->minX(), 1);
    EXPECT_NEAR(position->y, laidOut->minY(), 1);
    EXPECT_NEAR(size->width, laidOut->width(), 1);
    EXPECT_NEAR(size->height, laidOut->height(), 1);
}

TEST_P(ToolkitGhostTest, TheCaretAndTheSelectionAreReadAsTheToolkitHasThem)
{
    auto& ax = *Platform::current().accessibility;
    const AXElement focused = ax.copyAttribute(ax.systemWide(), "AXFocusedUIElement").value.asElement();
    ASSERT_TRUE(focused);
    ASSERT_EQ(editor->command("set hello world"), "ok");
    const struct {
        std::string command;
        AXRange expected;
    } cases[] = {
        {"caret 3", {3, 0}},
        {"select 2 7", {2, 5}},
        {"select 9 4", {4, 5}}, // the caret at the start
        {"caret 11", {11, 0}},  // a selection ended by moving the caret
        {"caret 0", {0, 0}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(editor->command(c.command), "ok") << c.command;
        EXPECT_EQ(ax.copyAttribute(focused, "AXSelectedTextRange").value.asRange(), c.expected) << c.command;
    }
}

TEST_P(ToolkitGhostTest, TheGhostComesUpAtTheCaretOnItsLine)
{
    // The field is read as it is typed in, with nothing from the focus arriving; the ghost then
    // waits for the model alone.
    std::chrono::milliseconds readWithin{};
    ASSERT_TRUE(typeUntilGhost("", "It was a", &readWithin));
    RecordProperty("read_after_last_key_ms", static_cast<int>(readWithin.count()));
    EXPECT_TRUE(ghostAtTheCaret(40));

    // With the caret on the third line, the ghost is on the third line.
    const std::string before = "First line\nSecond line\n";
    ASSERT_EQ(editor->command("set First line\\nSecond line\\n"), "ok");
    ASSERT_TRUE(typeUntilGhost(before, "It was a"));
    EXPECT_TRUE(ghostAtTheCaret(40));
    EXPECT_EQ(editor->textBecomes(before + "It was a"), before + "It was a") << "the ghost is only shown";
}

TEST_P(ToolkitGhostTest, AWordTheInstantLayerKnowsBringsAGhost)
{
    // The editor had the focus before the application started; the first keys typed into it bring
    // the instant layer's completion at once, before the model has a say.
    const std::string typed = "Thanks for the notes. See you tomor";
    const int presents = app->overlay().presents;
    app->type(typed);
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(app->runUntil([&] {
        const auto& context = app->coordinator().latestContext();
        return context && context->leftText == typed && app->overlay().visible && app->overlay().presents > presents
               && !app->overlay().text.empty();
    })) << "no ghost for \"" << typed << "\"; the overlay shows \"" << app->overlay().text << "\"";
    const auto shownAfter = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    RecordProperty("ghost_after_last_key_ms", static_cast<int>(shownAfter.count()));
    EXPECT_TRUE(ghostAtTheCaret(40));
}

TEST_P(ToolkitGhostTest, TabAndRightArrowInsertWithoutReachingTheEditor)
{
    if (!app->holdsKeys())
        GTEST_SKIP() << "the session's key tap only listens: the keys would reach the editor";
    ASSERT_TRUE(typeUntilGhost("", "It was a"));
    editor->command("keys");

    app->press(XK_Tab);
    EXPECT_EQ(editorTextBecomes("It was a great "), "It was a great ");
    EXPECT_TRUE(app->runUntil([&] {
        return app->coordinator().overlay().currentSuggestion() == "meeting next week!" && app->overlay().visible;
    }));
    app->press(XK_Right);
    EXPECT_EQ(editorTextBecomes("It was a great meeting next week!"), "It was a great meeting next week!");
    const std::string keys = keysTheEditorGot();
    EXPECT_EQ(keys.find("Tab"), std::string::npos) << keys;
    EXPECT_EQ(keys.find("Right"), std::string::npos) << keys;
}

INSTANTIATE_TEST_SUITE_P(Toolkits, ToolkitGhostTest,
                         ::testing::Values(ToolkitEditor::Kind::gtk4, ToolkitEditor::Kind::qt5),
                         [](const ::testing::TestParamInfo<ToolkitEditor::Kind>& param) {
                             return param.param == ToolkitEditor::Kind::gtk4 ? std::string("Gtk4") : std::string("Qt5");
                         });

} // namespace
} // namespace veln::test
