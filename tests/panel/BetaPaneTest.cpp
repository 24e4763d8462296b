#include "PanelFixture.h"

#include "ui/panel/BetaPane.h"

#include <optional>

namespace veln::ui {
namespace {

using test::PanelFixture;

// The shell's side of the pane: records each request and answers it when the test says, after
// `delay` on the virtual clock, as the network would.
struct ScriptedFeedbackServices {
    struct Report {
        std::string text;
        FeedbackKind kind;
    };
    int supportShown = 0;
    int deletions = 0;
    std::vector<Report> reports;
    std::vector<FeedbackServices::Completion> pending;

    FeedbackServices services()
    {
        FeedbackServices s;
        s.showSupport = [this] { ++supportShown; };
        s.deleteSharedData = [this](FeedbackServices::Completion done) {
            ++deletions;
            pending.push_back(std::move(done));
        };
        s.submitFeedback = [this](const std::string& text, FeedbackKind kind, FeedbackServices::Completion done) {
            reports.push_back({text, kind});
            pending.push_back(std::move(done));
        };
        return s;
    }
    // Answers the oldest request later on the main loop.
    void answer(bool ok, Millis delay = Millis(300))
    {
        ASSERT_FALSE(pending.empty());
        auto done = std::move(pending.front());
        pending.erase(pending.begin());
        MainLoop::main().postAfter(delay, [done = std::move(done), ok] { done(ok); });
    }
};

struct BetaPaneTest : PanelFixture {
    ScriptedFeedbackServices shell;

    std::unique_ptr<ViewDriver> openBeta()
    {
        auto w = std::make_unique<ViewDriver>(ControlPanelView::make(shell.services()));
        settle(*w);
        at(*w, "panes/vstack#0/beta").click();
        settle(*w);
        return w;
    }
    ViewDriver::Handle editor(ViewDriver& w) { return at(w, "feedbackCard/vstack#0/editor/editor#0"); }
    ViewDriver::Handle sendButton(ViewDriver& w) { return at(w, "sendRow/send"); }
    std::optional<std::string> bugStatus(ViewDriver& w)
    {
        return has(w, "sendRow/status") ? std::optional(at(w, "sendRow/status").text()) : std::nullopt;
    }
    std::optional<std::string> telemetryStatus(ViewDriver& w)
    {
        return has(w, "deleteRow/status") ? std::optional(at(w, "deleteRow/status").text()) : std::nullopt;
    }
};

TEST_F(BetaPaneTest, SendIsOfferedOnlyForTextWithSomethingVisible)
{
    struct Case {
        const char* name;
        std::string text;
        bool enabled;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"spaces", "   ", false},
        {"newlines and tabs", "\n\t\n", false},
        {"no-break and ideographic spaces", "\u00a0\u3000", false},
        {"one character after blank lines", "\n\n  x", true},
        {"one character before spaces", ".   ", true},
        {"a sentence", "The ghost sits too low", true},
    };
    auto w = openBeta();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor(*w).setText(c.text);
        settle(*w);
        EXPECT_EQ(sendButton(*w).enabled(), c.enabled);
    }
}

TEST_F(BetaPaneTest, ASentReportLeavesAsTypedAndTheEditorEmptiesAtOnce)
{
    auto w = openBeta();
    EXPECT_EQ(bugStatus(*w), std::nullopt) << "no status line before the first report";
    const std::string typed = "\n\n  Tab inserted two words  \n";
    editor(*w).setText(typed);
    settle(*w);
    sendButton(*w).click();
    settle(*w);
    ASSERT_EQ(shell.reports.size(), 1u);
    EXPECT_EQ(shell.reports[0].text, typed) << "surrounding white space included";
    EXPECT_EQ(shell.reports[0].kind, FeedbackKind::bug);
    EXPECT_EQ(editor(*w).text(), "");
    EXPECT_FALSE(sendButton(*w).enabled());
    EXPECT_EQ(bugStatus(*w), "Sending…");

    shell.answer(true);
    w->advance(Millis(300));
    EXPECT_EQ(bugStatus(*w), "Sent, thank you!");
    EXPECT_EQ(editor(*w).text(), "");
}

TEST_F(BetaPaneTest, AFailedReportComesBackOnlyIntoAnEmptyEditor)
{
    struct Case {
        const char* name;
        std::string typedMeanwhile;
        std::string editorAfter;
    };
    const Case cases[] = {
        {"editor still empty", "", "Ghost overlaps the caret"},
        {"something new typed", "A second report", "A second report"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = openBeta();
        editor(*w).setText("Ghost overlaps the caret");
        settle(*w);
        sendButton(*w).click();
        settle(*w);
        if (!c.typedMeanwhile.empty()) {
            editor(*w).setText(c.typedMeanwhile);
            settle(*w);
        }
        shell.answer(false);
        w->advance(Millis(300));
        EXPECT_EQ(bugStatus(*w), "Couldn't reach the server. Try again in a moment.");
        EXPECT_EQ(editor(*w).text(), c.editorAfter);
        EXPECT_TRUE(sendButton(*w).enabled());
    }
}

TEST_F(BetaPaneTest, TheChosenKindIsSentAndKeptForTheNextReport)
{
    auto w = openBeta();
    auto kind = at(*w, "feedbackCard/vstack#0/kind");
    EXPECT_EQ(kind.prop("selection"), "bug");
    EXPECT_EQ(at(*w, "kind/feedback").text(), "Feedback / idea");
    EXPECT_EQ(at(*w, "kind/bug").text(), "Bug report");
    kind.select("feedback");
    settle(*w);
    for (const char* text : {"Great completion in mail", "Another idea"}) {
        editor(*w).setText(text);
        settle(*w);
        sendButton(*w).click();
        settle(*w);
    }
    ASSERT_EQ(shell.reports.size(), 2u);
    EXPECT_EQ(shell.reports[0].kind, FeedbackKind::feedback);
    EXPECT_EQ(shell.reports[1].kind, FeedbackKind::feedback);
    EXPECT_EQ(at(*w, "feedbackCard/vstack#0/kind").prop("selection"), "feedback");
}

TEST_F(BetaPaneTest, ThePaneStateOutlivesSwitchingPanesButNotTheWindow)
{
    auto w = openBeta();
    at(*w, "feedbackCard/vstack#0/kind").select("feedback");
    editor(*w).setText("Half-written report");
    at(*w, "deleteRow/delete").click();
    settle(*w);
    at(*w, "panes/vstack#0/home").click();
    settle(*w);
    at(*w, "panes/vstack#0/beta").click();
    settle(*w);
    EXPECT_EQ(editor(*w).text(), "Half-written report");
    EXPECT_EQ(at(*w, "feedbackCard/vstack#0/kind").prop("selection"), "feedback");
    EXPECT_EQ(telemetryStatus(*w), "Deleting…");

    sendButton(*w).click();
    settle(*w);
    at(*w, "panes/vstack#0/tryIt").click();
    settle(*w);
    at(*w, "panes/vstack#0/beta").click();
    settle(*w);
    EXPECT_EQ(bugStatus(*w), "Sending…");

    w.reset();
    auto again = openBeta();
    EXPECT_EQ(editor(*again).text(), "");
    EXPECT_EQ(at(*again, "feedbackCard/vstack#0/kind").prop("selection"), "bug");
    EXPECT_EQ(bugStatus(*again), std::nullopt);
    EXPECT_EQ(telemetryStatus(*again), std::nullopt);
}

TEST_F(BetaPaneTest, AnswersAfterTheWindowClosedChangeNothing)
{
    auto w = openBeta();
    editor(*w).setText("Sent just before closing");
    settle(*w);
    sendButton(*w).click();
    at(*w, "deleteRow/delete").click();
    settle(*w);
    w.reset();

    auto again = openBeta();
    shell.answer(false);
    shell.answer(true);
    again->advance(Millis(300));
    EXPECT_EQ(bugStatus(*again), std::nullopt);
    EXPECT_EQ(telemetryStatus(*again), std::nullopt);
    EXPECT_EQ(editor(*again).text(), "") << "a failed report of a closed window does not land in the next one";
}

TEST_F(BetaPaneTest, DeletionNeitherNeedsNorTouchesTheSharingSwitch)
{
    auto w = openBeta();
    ASSERT_FALSE(settings().shareTelemetry.get());
    at(*w, "deleteRow/delete").click();
    settle(*w);
    EXPECT_EQ(shell.deletions, 1);
    EXPECT_EQ(telemetryStatus(*w), "Deleting…");
    shell.answer(true);
    w->advance(Millis(300));
    EXPECT_EQ(telemetryStatus(*w), "Deleted everything linked to this device.");
    EXPECT_FALSE(settings().shareTelemetry.get());
    EXPECT_EQ(at(*w, "betaCard/vstack#0/shareTelemetry").prop("isOn"), "false");

    // Pressed twice while in flight: each press asks again, and the line shows the last answer.
    at(*w, "deleteRow/delete").click();
    settle(*w);
    at(*w, "deleteRow/delete").click();
    settle(*w);
    EXPECT_EQ(shell.deletions, 3);
    shell.answer(true, Millis(100));
    shell.answer(false, Millis(200));
    w->advance(Millis(100));
    EXPECT_EQ(telemetryStatus(*w), "Deleted everything linked to this device.");
    w->advance(Millis(100));
    EXPECT_EQ(telemetryStatus(*w), "Couldn't reach the server, try again later.");
}

TEST_F(BetaPaneTest, TheSharingSwitchIsTheStoredConsent)
{
    // Given during onboarding, before the panel ever opened.
    settings().shareTelemetry = true;
    auto w = openBeta();
    auto sharing = [&] { return at(*w, "betaCard/vstack#0/shareTelemetry"); };
    EXPECT_EQ(sharing().prop("isOn"), "true");
    sharing().toggle(false);
    EXPECT_FALSE(settings().shareTelemetry.get()) << "written at once";
    settle(*w);
    EXPECT_EQ(sharing().prop("isOn"), "false");
}

// Without a service address nothing could ever reach the service: the pane says so plainly, and
// offers no button that would only fail, again and again. With one, the same pane as ever.
TEST_F(BetaPaneTest, WithoutAServiceAddressThePaneSaysSoAndOffersNothingThatCouldNeverWork)
{
    struct Case {
        const char* name;
        bool serviceAddressSet;
        const char* supportNote;
        const char* sharingNote;
        const char* feedbackIntro;
    };
    const Case cases[] = {
        {"no address", false, BetaPane::supportNoteWithoutService, BetaPane::sharingNoteWithoutService,
         BetaPane::feedbackIntroWithoutService},
        {"an address", true, BetaPane::supportNote, BetaPane::sharingNote, BetaPane::feedbackIntro},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFeedbackServices scripted;
        FeedbackServices services = scripted.services();
        services.serviceAddressSet = c.serviceAddressSet;
        auto w = std::make_unique<ViewDriver>(ControlPanelView::make(services));
        settle(*w);
        at(*w, "panes/vstack#0/beta").click();
        settle(*w);
        EXPECT_TRUE(w->exists(byText(c.supportNote)));
        EXPECT_TRUE(w->exists(byText(c.sharingNote)));
        EXPECT_TRUE(w->exists(byText(c.feedbackIntro)));

        editor(*w).setText("The ghost sat too low.");
        settle(*w);
        for (const char* button : {"supportRow/support", "deleteRow/delete", "sendRow/send"})
            EXPECT_EQ(at(*w, button).enabled(), c.serviceAddressSet) << button;
        if (!c.serviceAddressSet)
            continue;
        at(*w, "supportRow/support").click();
        at(*w, "deleteRow/delete").click();
        sendButton(*w).click();
        settle(*w);
        EXPECT_EQ(scripted.supportShown, 1);
        EXPECT_EQ(scripted.deletions, 1);
        EXPECT_EQ(scripted.reports.size(), 1u);
    }
}

TEST_F(BetaPaneTest, SupportOpensTheSupportWindow)
{
    auto w = openBeta();
    at(*w, "supportRow/support").click();
    at(*w, "supportRow/support").click();
    EXPECT_EQ(shell.supportShown, 2);
}

TEST_F(BetaPaneTest, TheCardsShowTheirTextsAndTheLimitationsWrap)
{
    auto w = openBeta();
    EXPECT_EQ(at(*w, "greeting/text#0").text(), "You're on the free beta, thanks for testing!");
    EXPECT_EQ(at(*w, "greeting/image#0").prop("symbol"), "sparkles");
    EXPECT_EQ(at(*w, "supportRow/image#0").prop("color"), "pink");
    EXPECT_EQ(at(*w, "limitationsCard/vstack#0/intro").text(),
              "Veln is in beta, so a few things are still rough. Being upfront:");
    for (std::size_t i = 0; i < BetaPane::limitations.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string row = "limitation" + std::to_string(i + 1);
        EXPECT_EQ(at(*w, row + "/text").text(), BetaPane::limitations[i]);
        EXPECT_EQ(at(*w, row + "/text").prop("lineLimit"), "") << "never cut to a line count";
        EXPECT_EQ(at(*w, row + "/text").prop("fixedVertical"), "true") << "the row grows to the text's height";
        EXPECT_EQ(at(*w, row).prop("align"), "top") << "the symbol stays at the top";
    }

    // Without the shell's services the pane still answers, as an unreachable server would.
    auto bare = open();
    at(*bare, "panes/vstack#0/beta").click();
    settle(*bare);
    at(*bare, "deleteRow/delete").click();
    settle(*bare);
    EXPECT_EQ(at(*bare, "deleteRow/status").text(), "Couldn't reach the server, try again later.");
}

} // namespace
} // namespace veln::ui
