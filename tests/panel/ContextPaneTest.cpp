#include "PanelFixture.h"

#include "base/Environment.h"
#include "base/Uuid.h"
#include "context/BehaviorStore.h"
#include "context/ContextStore.h"
#include "platform/DefaultsStore.h"
#include "platform/sim/SimScreenCapture.h"
#include "ui/panel/ContextPane.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace veln::ui {
namespace {

using test::PanelFixture;

struct ContextPaneTest : PanelFixture {
    std::unique_ptr<ViewDriver> w;

    void openContext()
    {
        w = open();
        at(*w, "panes/vstack#0/context").click();
        settle(*w);
    }
    ContextStore& store() { return ContextStore::shared(); }
    void screenAccess(bool granted) { desktop().screenCapture()->setAccessGranted(granted); }
    // The recent-context lines, top to bottom.
    std::vector<std::string> recentLines()
    {
        std::vector<std::string> lines;
        for (const ContextItem& item : store().items.get())
            if (has(*w, "contextSection/vstack#0/" + item.id))
                lines.push_back(at(*w, "contextSection/vstack#0/" + item.id).text());
        return lines;
    }
    bool recentBlockShown()
    {
        return has(*w, "recentDivider") || has(*w, "recentHeader/title") || has(*w, "recentHeader/clear");
    }
};

TEST_F(ContextPaneTest, EachToggleShowsAndWritesItsSettingAtOnce)
{
    struct Case {
        const char* toggle;
        const char* label;
        const char* key;
        bool initial;
        Published<bool>& (*setting)(SettingsStore&);
    };
    const Case cases[] = {
        {"activity", "Use activity as context", "useActivityContext", true,
         [](SettingsStore& s) -> Published<bool>& { return s.useActivityContext; }},
        {"clipboard", "Use clipboard as context", "useClipboardContext", false,
         [](SettingsStore& s) -> Published<bool>& { return s.useClipboardContext; }},
        {"screen", "Use screen as context (OCR)", "useScreenContext", false,
         [](SettingsStore& s) -> Published<bool>& { return s.useScreenContext; }},
    };
    openContext();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toggle);
        auto toggle = at(*w, std::string("contextSection/vstack#0/") + c.toggle);
        EXPECT_EQ(toggle.text(), c.label);
        EXPECT_EQ(toggle.prop("isOn"), c.initial ? "true" : "false");
        toggle.toggle(!c.initial);
        EXPECT_EQ(c.setting(settings()).get(), !c.initial) << "assigned before any render";
        EXPECT_EQ(platform->defaults->get(c.key), nlohmann::json(!c.initial));
        settle(*w);
        EXPECT_EQ(at(*w, std::string("contextSection/vstack#0/") + c.toggle).prop("isOn"), c.initial ? "false" : "true");
        // Set elsewhere, the toggle follows.
        c.setting(settings()) = c.initial;
        settle(*w);
        EXPECT_EQ(at(*w, std::string("contextSection/vstack#0/") + c.toggle).prop("isOn"), c.initial ? "true" : "false");
    }
}

TEST_F(ContextPaneTest, TheScreenRecordingRowFollowsTheToggleAndThePermission)
{
    struct Case {
        bool screenOn;
        bool granted;
        bool row;
        const char* symbol;
        const char* text;
        bool button;
    };
    const Case cases[] = {
        {false, true, false, "", "", false},
        {false, false, false, "", "", false},
        {true, true, true, "checkmark.circle.fill", "Screen Recording granted", false},
        {true, false, true, "exclamationmark.triangle.fill", "Screen Recording not granted", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screenOn << ", granted " << c.granted);
        settings().useScreenContext = c.screenOn;
        screenAccess(c.granted);
        openContext();
        EXPECT_EQ(has(*w, "screenRecording"), c.row);
        if (c.row) {
            EXPECT_EQ(at(*w, "screenRecording/icon").prop("symbol"), c.symbol);
            EXPECT_EQ(at(*w, "screenRecording/icon").prop("color"), c.granted ? "green" : "orange");
            EXPECT_EQ(at(*w, "screenRecording/text").text(), c.text);
            EXPECT_EQ(has(*w, "screenRecording/openSettings"), c.button);
        }
        w.reset();
    }
    EXPECT_EQ(desktop().screenCapture()->accessRequests(), 0) << "the pane never asks for the permission";
}

TEST_F(ContextPaneTest, OpenSettingsLinksToScreenRecordingAndTheRowFollowsTheSystemWithinATick)
{
    settings().useScreenContext = true;
    screenAccess(false);
    openContext();
    at(*w, "screenRecording/openSettings").click();
    EXPECT_EQ(desktop().openedURLs(),
              std::vector<std::string>{"x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture"});

    // Granted in the system settings: the next permission tick redraws the pane.
    screenAccess(true);
    w->advance(ControlPanelView::refreshInterval);
    EXPECT_EQ(at(*w, "screenRecording/text").text(), "Screen Recording granted");
    EXPECT_FALSE(has(*w, "screenRecording/openSettings"));

    at(*w, "contextSection/vstack#0/screen").toggle(false);
    settle(*w);
    EXPECT_FALSE(has(*w, "screenRecording"));
}

TEST_F(ContextPaneTest, RecentContextListsTheSnippetsNewestFirstAndClearTakesThemAll)
{
    openContext();
    EXPECT_FALSE(recentBlockShown()) << "no snippets, no divider, title or button";

    store().add(ContextItem::make(SnippetKind::clipboard, "first copy"));
    store().setScreen("a page about tides");
    store().setContent("Dear Sam, about Thursday");
    store().add(ContextItem::make(SnippetKind::clipboard, "second copy"));
    const std::string longText(400, 'x');
    store().add(ContextItem::make(SnippetKind::clipboard, longText));
    store().add(ContextItem::make(SnippetKind::clipboard, "newest copy"));
    settle(*w);
    EXPECT_EQ(recentLines(), (std::vector<std::string>{"newest copy", longText, "second copy", "Dear Sam, about Thursday",
                                                       "On screen: a page about tides"}))
        << "five lines, newest at the top (the sixth snippet pushed the oldest out)";
    EXPECT_EQ(at(*w, "recentHeader/title").text(), "Recent context");
    const auto longLine = at(*w, "contextSection/vstack#0/" + store().items.get()[1].id);
    EXPECT_EQ(longLine.prop("lineLimit"), "1");
    EXPECT_EQ(longLine.prop("truncation"), "tail");

    int assignments = 0;
    auto counting = store().items.subscribe([&](const std::vector<ContextItem>&) { ++assignments; });
    at(*w, "recentHeader/clear").click();
    EXPECT_EQ(assignments, 1) << "one assignment for every source";
    EXPECT_TRUE(store().items.get().empty());
    settle(*w);
    EXPECT_FALSE(recentBlockShown());
}

// "Clear" forgets the events behind what the recent context shows, in memory and on disk, so the
// next brief holds none of them; the application in front stays known.
TEST_F(ContextPaneTest, ClearForgetsTheEventsOfTheRecentContext)
{
    const auto root = std::filesystem::temp_directory_path() / ("veln-panel-" + Uuid::make());
    {
        Environment::Override home({{"HOME", root.string()}, {"XDG_DATA_HOME", (root / "data").string()}});
        BehaviorStore::resetShared();
        using Kind = BehaviorEvent::Kind;
        auto& events = BehaviorStore::shared();
        const std::pair<Kind, std::string> offered[] = {
            {Kind::appFocus, "Writing in Notes"},
            {Kind::clipboard, "Quarterly harbour figures"},
            {Kind::intent, "About to reference what was just copied"},
            {Kind::screen, "The user is reading the tide tables"},
            {Kind::browserView, "Looking at Lighthouse tours"},
            {Kind::docContext, "Working on the ferry timetable"},
        };
        for (const auto& [kind, text] : offered)
            events.log(kind, "com.example.app", text);
        store().add(ContextItem::make(SnippetKind::clipboard, "Quarterly harbour figures"));
        openContext();
        at(*w, "recentHeader/clear").click();

        ASSERT_EQ(events.events().size(), 1u);
        EXPECT_EQ(events.events().front().kind, Kind::appFocus);
        std::ifstream in(events.fileURL(), std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(file.find("Writing in Notes"), std::string::npos);
        EXPECT_EQ(file.find("Lighthouse tours"), std::string::npos);
        BehaviorStore::resetShared();
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

TEST_F(ContextPaneTest, TheExampleShowsExactlyWhileTheProfileIsEmpty)
{
    openContext();
    EXPECT_EQ(at(*w, "profileSection/vstack#0/note").text(),
              "Veln uses this to tailor predictions to your role, voice, and style. Keep it short (a few sentences).");
    EXPECT_EQ(at(*w, "profileSection/vstack#0/example").text(),
              "e.g. \"I'm a product designer at a fintech startup. I write concise, friendly emails and Slack messages, "
              "prefer British English, and often discuss UX, roadmaps, and user research.\"");

    std::vector<std::string> assigned;
    auto recording = settings().userProfile.subscribe([&](const std::string& v) { assigned.push_back(v); });
    auto editor = [&] { return at(*w, "profileSection/vstack#0/editor"); };
    editor().type(" ");
    settle(*w);
    EXPECT_FALSE(has(*w, "profileSection/vstack#0/example")) << "a space counts as written";
    editor().type("PM");
    settle(*w);
    EXPECT_EQ(assigned, (std::vector<std::string>{" ", " P", " PM"})) << "each keystroke assigns the whole text";
    EXPECT_EQ(platform->defaults->get("userProfile"), nlohmann::json(" PM"));
    EXPECT_EQ(editor().text(), " PM");

    editor().setText("\n");
    settle(*w);
    EXPECT_FALSE(has(*w, "profileSection/vstack#0/example")) << "a line break counts as written";
    editor().setText("");
    settle(*w);
    EXPECT_TRUE(has(*w, "profileSection/vstack#0/example"));

    // Written elsewhere, the editor shows it.
    settings().userProfile = "I write release notes.";
    settle(*w);
    EXPECT_EQ(editor().text(), "I write release notes.");
}

TEST_F(ContextPaneTest, LeavingThePaneOrClosingTheWindowLosesNothing)
{
    openContext();
    at(*w, "contextSection/vstack#0/clipboard").toggle(true);
    at(*w, "profileSection/vstack#0/editor").type("Nurse");
    store().add(ContextItem::make(SnippetKind::clipboard, "kept"));
    at(*w, "panes/vstack#0/home").click();
    settle(*w);
    w.reset();
    openContext();
    EXPECT_EQ(at(*w, "contextSection/vstack#0/clipboard").prop("isOn"), "true");
    EXPECT_EQ(at(*w, "profileSection/vstack#0/editor").text(), "Nurse");
    EXPECT_EQ(recentLines(), std::vector<std::string>{"kept"});
}

} // namespace
} // namespace veln::ui
