#include "PanelFixture.h"

#include "platform/KeyEvent.h"
#include "platform/sim/SimHostedTextField.h"
#include "platform/sim/SimWindowSystem.h"
#include "ui/panel/TryItPane.h"

namespace veln::ui {
namespace {

using test::PanelFixture;

// A panel in a window of the simulated desktop, as the shell hosts it, on its Try it pane.
struct TryItPaneTest : PanelFixture {
    sim::SimWindowSystem& windows() { return static_cast<sim::SimWindowSystem&>(*platform->windows); }
    std::shared_ptr<Window> window;

    std::unique_ptr<ViewDriver> openTryIt()
    {
        auto host = ControlPanelView::make();
        window = windows().makeWindow(host, {WindowStyle::titled, WindowStyle::closable, WindowStyle::fullSizeContentView});
        window->setFrameOrigin({300, 100});
        window->makeKeyAndOrderFront();
        auto w = std::make_unique<ViewDriver>(host);
        settle(*w);
        at(*w, "panes/vstack#0/tryIt").click();
        settle(*w);
        return w;
    }
    void close(std::unique_ptr<ViewDriver>& w)
    {
        window->close();
        window.reset();
        w.reset();
        t.loop.runPending();
    }
    std::shared_ptr<sim::SimHostedTextField> field()
    {
        auto fields = windows().textFields();
        return fields.empty() ? nullptr : fields.back();
    }
    ViewDriver::Handle editor(ViewDriver& w) { return at(w, "tryItCard/tryItSection/editor/editor#0"); }
    // Keys through the desktop's keyboard, as a person types into the focused editor.
    void type(ViewDriver& w, const std::string& text)
    {
        field()->typeText(text);
        ASSERT_TRUE(desktop().waitForEvents());
        w.settle();
    }
};

TEST_F(TryItPaneTest, RightAfterLaunchTheCardShowsOnlyTheInstructionAndTheEditor)
{
    auto w = openTryIt();
    EXPECT_EQ(at(*w, "tryItSection/instruction").text(),
              "Type below, the ghost suggestion appears inline, just like in any app.");
    EXPECT_EQ(editor(*w).text(), "");
    EXPECT_FALSE(has(*w, "tryItSection/lastSuggestion"));
    EXPECT_EQ(at(*w, "footer/keys").text(), "Tab one word · → whole phrase · Esc dismiss");
    // The footer says what is true: there is a launch ping and telemetry the user can turn on.
    const std::string privacy = at(*w, "footer/privacy").text();
    EXPECT_EQ(privacy, TryItPane::privacyLine);
    EXPECT_EQ(privacy.find("no telemetry"), std::string::npos);
    EXPECT_NE(privacy.find("launch ping"), std::string::npos);
    EXPECT_NE(privacy.find("opt in"), std::string::npos);
}

TEST_F(TryItPaneTest, TheLineShowsTheLastModelSuggestionPaintedAnywhere)
{
    // Painted in another application before the pane was opened.
    status().lastSuggestion = "see you tomorrow";
    auto w = openTryIt();
    EXPECT_EQ(at(*w, "tryItSection/lastSuggestion").text(), "Last suggestion: see you tomorrow");
    EXPECT_EQ(at(*w, "tryItSection/lastSuggestion").prop("font"), "caption2");
    status().lastSuggestion = " great meeting";
    w->settle();
    EXPECT_EQ(at(*w, "tryItSection/lastSuggestion").text(), "Last suggestion:  great meeting");
    // Switched off, the system paints nothing new, and the line keeps what was painted before.
    settings().enabled = false;
    w->settle();
    EXPECT_EQ(at(*w, "tryItSection/lastSuggestion").text(), "Last suggestion:  great meeting");
    status().lastSuggestion = "";
    w->settle();
    EXPECT_FALSE(has(*w, "tryItSection/lastSuggestion"));
}

TEST_F(TryItPaneTest, TheEditorIsAFieldOfTheProgramThatTheKeyboardReaches)
{
    auto w = openTryIt();
    auto f = field();
    ASSERT_TRUE(f) << "the pane shows the desktop a field";
    EXPECT_EQ(editor(*w).prop("field"), f->id());
    EXPECT_THROW(editor(*w).type("x"), std::exception) << "its text comes only through the keyboard";
    EXPECT_NE(w->host().html().find("data-field=\"" + f->id() + "\""), std::string::npos);

    // A click into it: the program comes to the front with the focus in the editor.
    f->focus();
    const auto front = desktop().frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleIdentifier, "app.tarno.Tarno");
    EXPECT_EQ(desktop().focusedElement(), f->element());
    EXPECT_EQ(f->element()->role, "AXTextArea");
    EXPECT_EQ(f->element()->fontSize, TryItPane::editorFontSize);

    type(*w, "Hello wor");
    EXPECT_EQ(editor(*w).text(), "Hello wor");
    // An accepted suggestion is inserted into the focused field like typed text.
    desktop().insertText(f->element(), u"ld");
    w->settle();
    EXPECT_EQ(editor(*w).text(), "Hello world");
    f->pressKey(KeyCode::deleteBackward, 0);
    ASSERT_TRUE(desktop().waitForEvents());
    w->settle();
    EXPECT_EQ(editor(*w).text(), "Hello worl");
}

TEST_F(TryItPaneTest, TheFieldLiesWhereTheEditorIsDrawnAndFollowsItsWindow)
{
    auto w = openTryIt();
    auto f = field();
    ASSERT_TRUE(f);
    // The window's content, bottom-left origin at (300, 100), 640 high: its top is 900 - 740.
    const Rect inContent = TryItPane::editorFrame();
    EXPECT_EQ(f->element()->frame, Rect(300 + inContent.origin.x, 160 + inContent.origin.y, inContent.size.width, 70));
    // Measured by the window that draws it, then the window moved before the next key.
    f->setFrameInContent(Rect(225, 101, 370, 70));
    window->setFrameOrigin({20, 200});
    type(*w, "a");
    EXPECT_EQ(f->element()->frame, Rect(20 + 225, 60 + 101, 370, 70));
}

TEST_F(TryItPaneTest, TheTextSurvivesOtherPanesButNotTheWindow)
{
    auto w = openTryIt();
    field()->focus();
    type(*w, "Kept across panes");
    at(*w, "panes/vstack#0/context").click();
    settle(*w);
    EXPECT_FALSE(field()) << "the desktop sees the editor only while it is on screen";
    at(*w, "panes/vstack#0/tryIt").click();
    settle(*w);
    ASSERT_TRUE(field());
    EXPECT_EQ(editor(*w).text(), "Kept across panes");
    EXPECT_EQ(field()->text(), "Kept across panes");
    EXPECT_EQ(field()->selection(), (AXRange{17, 0})) << "the caret at the end";

    close(w);
    EXPECT_FALSE(field());
    auto again = openTryIt();
    EXPECT_EQ(editor(*again).text(), "");
    ASSERT_TRUE(field());
    EXPECT_EQ(field()->text(), "");
}

} // namespace
} // namespace veln::ui
