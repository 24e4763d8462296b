#include "platform/web/DesktopPage.h"
#include "platform/sim/SimNotificationCenter.h"

#include "base/Json.h"
#include "platform/OverlayPanel.h"
#include "platform/SystemInfo.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "support/SharedInstances.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

namespace veln::web {
namespace {

using nlohmann::json;

// A view with a tree of its own, as the view layer's window host is: it records the actions the
// page sends and reports updates when told.
class RecordingView final : public View {
public:
    std::string viewName() const override { return "RecordingView"; }
    Size fittingSize() const override { return {300, 200}; }
    std::string html() const override { return m_html; }
    std::uint64_t version() const override { return m_version; }
    bool dispatch(const ViewEvent& e) override
    {
        events.push_back(e);
        return true;
    }
    Subscription onUpdate(std::function<void(const ViewUpdate&)> handler) override { return m_updates.subscribe(std::move(handler)); }
    void update(ViewUpdate u)
    {
        m_version = u.version;
        m_updates.set(std::move(u));
    }

    std::vector<ViewEvent> events;
    std::string m_html = "<div data-n=\"\">hello</div>";

private:
    std::uint64_t m_version = 1;
    Published<ViewUpdate> m_updates;
};

struct DesktopPageTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{sim::SimPlatform::make()};
    sim::SimPlatform& sp = sim::SimPlatform::current();
    std::vector<json> sent;
    std::map<std::uint64_t, std::vector<json>> sentTo;
    std::shared_ptr<StandInEditor> editor = std::make_shared<StandInEditor>(sp.desktop);
    std::unique_ptr<DesktopPage> page;

    DesktopPageTest()
    {
        DesktopPage::Parts parts{sp.desktop, std::dynamic_pointer_cast<sim::SimWindowSystem>(sp.windows),
                                 std::dynamic_pointer_cast<sim::SimStatusBar>(sp.statusBar), sp.application, sp.events,
                                 std::dynamic_pointer_cast<sim::SimNotificationCenter>(sp.notifications)};
        page = std::make_unique<DesktopPage>(
            parts, editor, [this](const std::string& m) { sent.push_back(json::parse(m)); },
            [this](std::uint64_t s, const std::string& m) { sentTo[s].push_back(json::parse(m)); });
    }
    ~DesktopPageTest() override
    {
        page.reset();
        t.loop.runPending();
        test::resetSharedInstances();
    }

    // What the page was last told about the desktop.
    json lastDesk() const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
            if (it->contains("desk"))
                return (*it)["desk"];
        }
        return {};
    }
    void post(const std::string& session, const json& events)
    {
        page->applyEvents(json{{"session", session}, {"evs", events}}.dump());
        sp.desktop->waitForEvents();
        t.loop.advance(Millis(5));
        t.loop.runPending();
    }
    std::shared_ptr<Window> openWindow(std::shared_ptr<View> view, WindowStyleMask styles = {WindowStyle::titled, WindowStyle::closable})
    {
        auto window = sp.windows->makeWindow(std::move(view), styles);
        window->makeKeyAndOrderFront();
        t.loop.runPending();
        return window;
    }
};

TEST_F(DesktopPageTest, DeliveredNoticesReachThePageAsTheLatestFewBanners)
{
    auto& center = static_cast<sim::SimNotificationCenter&>(*sp.notifications);
    center.add({"early", "Refused", "before any permission"});
    center.requestAuthorization({.alert = true, .sound = true}, {});
    for (int i = 1; i <= 4; ++i)
        center.add({"n" + std::to_string(i), "Title " + std::to_string(i), "Body " + std::to_string(i)});
    // Nothing announces a notice: the page's poll picks it up.
    t.loop.advance(Millis(300));
    t.loop.runPending();
    const json notices = lastDesk()["notices"];
    ASSERT_EQ(notices.size(), DesktopPage::maxBanners);
    for (std::size_t i = 0; i < notices.size(); ++i) {
        const std::string n = std::to_string(i + 2);
        EXPECT_EQ(notices[i], (json{{"id", "n" + n}, {"title", "Title " + n}, {"body", "Body " + n}}));
    }
}

TEST_F(DesktopPageTest, TheDeskPutsWindowsAndOverlaysWhereTheirScreenFramesSay)
{
    auto view = std::make_shared<RecordingView>();
    auto window = openWindow(view);
    window->setFrameOrigin({100, 500});
    auto panel = sp.windows->makeOverlayPanel();
    OverlayLayout layout;
    layout.text = "world";
    layout.fontSize = 15;
    layout.labelFrame = Rect(0, 2, 60, 18);
    layout.iconFrame = Rect(64, 4, 12, 12);
    panel->present(layout, Rect(300, 600, 80, 22), OverlayTransition::fadeIn);
    t.loop.runPending();

    const json d = page->desk();
    ASSERT_EQ(d["windows"].size(), 1u);
    // Bottom-left origin on a 900-point screen, the title bar above the content.
    EXPECT_EQ(d["windows"][0]["frame"], json::array({100, 900 - 700 - 28, 300, 228}));
    EXPECT_EQ(d["windows"][0]["view"], "RecordingView");
    ASSERT_EQ(d["overlays"].size(), 1u);
    EXPECT_EQ(d["overlays"][0]["frame"], json::array({300, 900 - 622, 80, 22}));
    EXPECT_EQ(d["overlays"][0]["label"], json::array({0, 22 - 20, 60, 18}));
    EXPECT_EQ(d["overlays"][0]["text"], "world");
    EXPECT_EQ(d["editor"]["front"], false) << "a window of the application made key comes in front";
    panel->orderOut();
    EXPECT_TRUE(page->desk()["overlays"].empty());
}

// A view as large as the debug window, which may be made smaller down to its minimum.
class TallView final : public View {
public:
    TallView(Size fitting, Size minimum) : m_fitting(fitting), m_minimum(minimum) {}
    std::string viewName() const override { return "TallView"; }
    Size fittingSize() const override { return m_fitting; }
    Size minimumSize() const override { return m_minimum; }

private:
    Size m_fitting;
    Size m_minimum;
};

// As the system keeps a new window on its screen: a resizable window too tall for the room under
// the menu bar is made to fit it, never below its own minimum; a window of one fixed size keeps it.
TEST_F(DesktopPageTest, AResizableWindowTooTallForTheScreenIsMadeToFitUnderTheMenuBar)
{
    const WindowStyleMask resizable{WindowStyle::titled, WindowStyle::closable, WindowStyle::resizable};
    const WindowStyleMask fullSize{WindowStyle::titled, WindowStyle::resizable, WindowStyle::fullSizeContentView};
    struct Case {
        const char* name;
        Size fitting;
        Size minimum;
        WindowStyleMask styles;
        double height;
    };
    const Case cases[] = {
        {"the debug window's size", {640, 860}, {600, 760}, resizable, 900 - 25 - 28},
        {"under no title bar of its own", {640, 900}, {600, 760}, fullSize, 900 - 25},
        {"never below its minimum", {640, 900}, {600, 880}, resizable, 880},
        {"a window that fits keeps its size", {640, 500}, {600, 400}, resizable, 500},
        {"a window that cannot be resized keeps its size", {640, 860}, {640, 860},
         WindowStyleMask{WindowStyle::titled, WindowStyle::closable}, 860},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = openWindow(std::make_shared<TallView>(c.fitting, c.minimum), c.styles);
        EXPECT_EQ(window->frame().size.height, c.height);
        EXPECT_EQ(window->frame().size.width, c.fitting.width);
        json shown;
        const json d = page->desk();
        for (const json& w : d["windows"])
            if (w["id"] == page->windowId(window))
                shown = w["frame"];
        ASSERT_TRUE(shown.is_array());
        if (c.height <= 900 - 25 - 28 || c.styles.has(WindowStyle::fullSizeContentView)) {
            EXPECT_GE(shown[1].get<double>(), 25.0) << "below the menu bar";
            EXPECT_LE(shown[1].get<double>() + shown[3].get<double>(), 900.0) << "its bottom on the screen";
        }
        window->close();
    }
}

// The page writes a menu item's shortcut as this system writes it: the Command symbol, or Control
// by name where shortcuts are written with names (Linux).
TEST_F(DesktopPageTest, TheStatusMenuWritesShortcutsAsTheSystemDoes)
{
    auto item = sp.statusBar->makeStatusItem();
    item->setVisible(true);
    Menu menu;
    menu.push_back({MenuItem::Kind::item, "Open Veln…", ",", true, [] {}});
    menu.push_back({MenuItem::Kind::item, "About Veln", {}, true, [] {}});
    menu.push_back({MenuItem::Kind::item, "Quit Veln", "q", true, [] {}});
    item->setMenu(menu);
    for (const auto notation : {SystemInfo::KeyNotation::symbols, SystemInfo::KeyNotation::names}) {
        auto info = std::make_shared<sim::SimulatedSystemInfo>();
        auto figures = info->figures();
        figures.keyNotation = notation;
        info->setFigures(figures);
        sp.systemInfo = info;
        std::vector<std::string> shown;
        const json d = page->desk();
        for (const json& entry : d["status"].back()["menu"])
            shown.push_back(entry["k"].get<std::string>());
        EXPECT_EQ(shown, notation == SystemInfo::KeyNotation::names
                             ? (std::vector<std::string>{"Ctrl+,", "", "Ctrl+Q"})
                             : (std::vector<std::string>{"\u2318,", "", "\u2318Q"}));
    }
}

TEST_F(DesktopPageTest, AStreamGetsTheWholeDesktopThenOneMessagePerTurnWithWhatChanged)
{
    auto view = std::make_shared<RecordingView>();
    auto window = openWindow(view);
    page->connect(7);
    ASSERT_EQ(sentTo[7].size(), 1u);
    const json& full = sentTo[7][0];
    EXPECT_EQ(full["t"], "full");
    ASSERT_EQ(full["views"].size(), 1u);
    EXPECT_EQ(full["views"][0]["html"], view->m_html);

    t.loop.runPending();
    sent.clear();
    view->update({2, false, {{ViewPatch::Kind::replace, "a", "<b>1</b>"}}});
    view->update({3, false, {{ViewPatch::Kind::value, "e", "typed"}}});
    t.loop.runPending();
    ASSERT_EQ(sent.size(), 1u) << "two renders in one turn, one message";
    const json& ops = sent[0]["views"][0]["ops"];
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0], json({{"op", "replace"}, {"id", "a"}, {"html", "<b>1</b>"}}));
    EXPECT_EQ(ops[1], json({{"op", "value"}, {"id", "e"}, {"html", "typed"}}));
    EXPECT_EQ(sent[0]["views"][0]["v"], 3);

    // A window without a tree still shows what it is.
    sent.clear();
    auto empty = openWindow(std::make_shared<EmptyView>("ControlPanelView", Size{640, 640}));
    t.loop.runPending();
    ASSERT_FALSE(sent.empty());
    const std::string html = sent.back()["views"][0]["html"];
    EXPECT_NE(html.find("ControlPanelView"), std::string::npos);
}

TEST_F(DesktopPageTest, EventsApplyOnceInOrderAndReachTheirTargets)
{
    auto view = std::make_shared<RecordingView>();
    auto window = openWindow(view);
    page->desk();
    const std::string w = page->windowId(window);
    ASSERT_FALSE(w.empty());

    std::vector<std::string> chosen;
    auto item = sp.statusBar->makeStatusItem();
    item->setVisible(true);
    Menu menu;
    menu.push_back({MenuItem::Kind::item, "About Veln", {}, true, [&] { chosen.push_back("about"); }});
    item->setMenu(menu);

    const json batch = json::array({
        {{"seq", 1}, {"k", "view"}, {"w", w}, {"id", "general/launch"}, {"type", "toggle"}, {"value", "true"}},
        {{"seq", 2}, {"k", "menu"}, {"item", 0}, {"title", "About Veln"}},
        {{"seq", 3}, {"k", "view"}, {"w", w}, {"id", "rec"}, {"type", "key"}, {"code", "KeyK"}, {"mods", "cs"}},
    });
    post("page-1", batch);
    post("page-1", batch); // sent again after a lost answer: nothing new
    ASSERT_EQ(view->events.size(), 2u);
    EXPECT_EQ(view->events[0].type, ViewEvent::Type::toggle);
    EXPECT_EQ(view->events[0].id, "general/launch");
    EXPECT_EQ(view->events[0].value, "true");
    EXPECT_EQ(view->events[1].keyCode, 40);
    EXPECT_EQ(view->events[1].flags, EventFlags::control | EventFlags::shift);
    EXPECT_EQ(chosen, std::vector<std::string>{"about"});
    EXPECT_EQ(page->ack(), 3);

    // A new page numbers from 1 again.
    post("page-2", json::array({{{"seq", 1}, {"k", "close"}, {"w", w}}}));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(page->ack(), 1);
    EXPECT_EQ(sent.back()["session"], "page-2");
}

TEST_F(DesktopPageTest, EditorKeysGoThroughTheEventStreamAndTheAckWaitsForThem)
{
    post("s", json::array({
                  {{"seq", 1}, {"k", "key"}, {"code", "KeyH"}, {"text", "H"}, {"mods", "s"}},
                  {{"seq", 2}, {"k", "key"}, {"code", "KeyI"}, {"text", "i"}, {"mods", ""}},
                  {{"seq", 3}, {"k", "key"}, {"code", "Tab"}, {"text", ""}, {"mods", ""}},
                  {{"seq", 4}, {"k", "key"}, {"code", "ArrowLeft"}, {"text", ""}, {"mods", ""}},
                  {{"seq", 5}, {"k", "text"}, {"text", "é"}},
              }));
    EXPECT_EQ(sp.desktop->fieldText(editor->field()), "Hi\u00e9\t");
    const auto& delivered = sp.desktop->events()->delivered();
    std::vector<std::int64_t> downs;
    for (const auto& e : delivered) {
        if (e.type == EventType::keyDown)
            downs.push_back(e.keyCode);
    }
    EXPECT_EQ(downs, (std::vector<std::int64_t>{4, 34, KeyCode::tab, KeyCode::leftArrow, 0}));
    EXPECT_EQ(page->ack(), 5);
    EXPECT_EQ(sent.back()["ack"], 5);
    EXPECT_EQ(lastDesk()["editor"]["text"], "Hi\u00e9\t");

    // Keys still in the event stream hold the ack back.
    page->applyEvents(json{{"session", "s"}, {"evs", json::array({{{"seq", 6}, {"k", "key"}, {"code", "KeyA"}, {"text", "a"}}})}}.dump());
    EXPECT_EQ(page->ack(), 5);
    sp.desktop->waitForEvents();
    EXPECT_EQ(page->ack(), 6);
}

TEST_F(DesktopPageTest, WindowsMoveWhereThePageDroppedThem)
{
    auto window = openWindow(std::make_shared<RecordingView>());
    page->desk();
    post("s", json::array({{{"seq", 1}, {"k", "move"}, {"w", page->windowId(window)}, {"x", 200}, {"y", 100}},
                           {{"seq", 2}, {"k", "move"}, {"w", "editor"}, {"x", 40}, {"y", 10}}}));
    // The title bar's top at 100 on the page: the content below it, bottom-left origin.
    EXPECT_EQ(window->frame().origin, (Point{200, 900 - 100 - 28 - 200}));
    EXPECT_EQ(page->desk()["windows"][0]["frame"], json::array({200, 100, 300, 228}));
    // The editor stays below the menu bar, and its field moves with it.
    EXPECT_EQ(editor->window()->frame->origin, (Point{40, 25}));
    EXPECT_EQ(editor->field()->frame->origin, (Point{40, 25 + StandInEditor::titleBarHeight}));
}

TEST_F(DesktopPageTest, ClicksRaiseWindowsGiveTheEditorTheFocusBackAndPlaceItsCaret)
{
    auto view = std::make_shared<RecordingView>();
    auto window = openWindow(view);
    page->desk();
    const std::string w = page->windowId(window);
    sp.desktop->focus(editor->field());
    sp.desktop->typeText("Hello world");
    sp.desktop->activateApp(sp.desktop->launchApp("com.example.other", "Other"));
    std::int64_t seq = 0;

    // A click in the editor's text brings it forward with the focus in its field.
    post("s", json::array({{{"seq", ++seq}, {"k", "focus"}}}));
    EXPECT_TRUE(editor->isActive());
    EXPECT_EQ(lastDesk()["editor"]["front"], true);
    EXPECT_EQ(lastDesk()["editor"]["active"], true);

    // A click on a window of the application puts it in front of the editor.
    post("s", json::array({{{"seq", ++seq}, {"k", "raise"}, {"w", w}}}));
    EXPECT_TRUE(window->isKey());
    EXPECT_EQ(lastDesk()["editor"]["front"], false);

    // The caret lands where the page put it, kept inside the text whatever the page says.
    struct Row {
        const char* name;
        std::int64_t start, end;
        AXRange selection;
    };
    const Row rows[] = {
        {"a caret", 5, 5, {5, 0}},
        {"a selection", 0, 5, {0, 5}},
        {"an end before the start", 7, 2, {7, 0}},
        {"past the end", 40, 90, {11, 0}},
        {"before the start", -3, 4, {0, 4}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        post("s", json::array({{{"seq", ++seq}, {"k", "caret"}, {"start", r.start}, {"end", r.end}}}));
        EXPECT_EQ(sp.desktop->selection(editor->field()).location, r.selection.location);
        EXPECT_EQ(sp.desktop->selection(editor->field()).length, r.selection.length);
        EXPECT_EQ(lastDesk()["editor"]["start"], r.selection.location);
    }
    EXPECT_EQ(sp.desktop->fieldText(editor->field()), "Hello world");
}

TEST_F(DesktopPageTest, FieldsOfTheProgramsWindowsTakeFocusCaretAndKeysThroughTheEventStream)
{
    auto view = std::make_shared<RecordingView>();
    auto window = openWindow(view, {WindowStyle::titled, WindowStyle::closable, WindowStyle::fullSizeContentView});
    window->setFrameOrigin({100, 300});
    auto field = sp.windows->makeTextField(*view, "", 13);
    ASSERT_TRUE(field);
    page->desk();
    std::int64_t seq = 0;

    // A click into it on the page: where the page drew it, and the program in front with the focus.
    post("s", json::array({{{"seq", ++seq}, {"k", "focus"}, {"field", field->id()}, {"rect", {10, 20, 200, 70}}}}));
    EXPECT_TRUE(field->isFocused());
    EXPECT_FALSE(editor->isActive());
    EXPECT_EQ(field->frameInContent(), Rect(10, 20, 200, 70));
    EXPECT_EQ(lastDesk()["editor"]["front"], false);
    EXPECT_EQ(lastDesk()["app"], "Veln");

    post("s", json::array({{{"seq", ++seq}, {"k", "key"}, {"field", field->id()}, {"code", "KeyH"}, {"text", "H"}, {"mods", "s"}},
                           {{"seq", ++seq}, {"k", "key"}, {"field", field->id()}, {"code", "KeyI"}, {"text", "i"}},
                           {{"seq", ++seq}, {"k", "text"}, {"field", field->id()}, {"text", "!"}},
                           {{"seq", ++seq}, {"k", "key"}, {"field", field->id()}, {"code", "ArrowLeft"}, {"text", ""}}}));
    EXPECT_EQ(field->text(), "Hi!");
    EXPECT_EQ(page->ack(), seq);
    EXPECT_EQ(sp.desktop->fieldText(editor->field()), "") << "the other application's editor got nothing";
    post("s", json::array({{{"seq", ++seq}, {"k", "caret"}, {"field", field->id()}, {"start", 0}, {"end", 2}}}));
    EXPECT_EQ(field->selection(), (AXRange{0, 2}));
    const json fields = lastDesk()["fields"];
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0], (json{{"id", field->id()}, {"text", "Hi!"}, {"start", 0}, {"end", 2}, {"focused", true}}));

    // A field that left with its view takes nothing; malformed rectangles are ignored.
    post("s", json::array({{{"seq", ++seq}, {"k", "focus"}, {"field", field->id()}, {"rect", {"a", 1, 2, 3}}}}));
    EXPECT_EQ(field->frameInContent(), Rect(10, 20, 200, 70));
    const std::string gone = field->id();
    field.reset();
    post("s", json::array({{{"seq", ++seq}, {"k", "key"}, {"field", gone}, {"code", "KeyA"}, {"text", "a"}}}));
    EXPECT_TRUE(lastDesk()["fields"].empty());
    EXPECT_EQ(sp.desktop->fieldText(editor->field()), "");
}

TEST_F(DesktopPageTest, MalformedPostsAndUnknownTargetsChangeNothing)
{
    page->applyEvents("not json");
    page->applyEvents("[1,2]");
    post("s", json::array({{{"seq", 1}, {"k", "view"}, {"w", "w99"}, {"id", "x"}, {"type", "click"}},
                           {{"seq", 2}, {"k", "menu"}, {"item", 5}, {"title", "Quit Veln"}},
                           {{"seq", 3}, {"k", "launch-missiles"}}}));
    EXPECT_EQ(page->ack(), 3);
    EXPECT_EQ(sp.desktop->fieldText(editor->field()), "");
}

} // namespace
} // namespace veln::web
