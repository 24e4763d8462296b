#include "PanelFixture.h"

#include "ui/kit/Views.h"

namespace veln::ui {
namespace {

using test::PanelFixture;
using ControlPanelViewTest = PanelFixture;
using Pane = ControlPanelView::Pane;

// The capitalised card titles a pane shows, in order.
std::vector<std::string> cardTitles(ViewDriver& w)
{
    std::vector<std::string> titles;
    std::function<void(const Node&)> walk = [&](const Node& node) {
        if (node.id.find("/detail/") != std::string::npos && node.id.ends_with("/title") && node.kind == NodeKind::text
            && node.props.count("textCase"))
            titles.push_back(ViewDriver::shownText(node));
        for (const Node& child : node.children)
            walk(child);
    };
    walk(w.tree());
    return titles;
}

TEST_F(ControlPanelViewTest, EachSidebarRowSelectsItsPaneAndShowsItsCards)
{
    struct Case {
        Pane pane;
        const char* title;
        const char* symbol;
        std::vector<std::string> cards;
    };
    const Case cases[] = {
        {Pane::home, "Veln", "house.fill", {"PERMISSIONS", "MACOS PREDICTIVE TEXT"}},
        {Pane::models, "Models", "cpu", {"MODEL", "BENCHMARK"}},
        {Pane::context, "Context & Privacy", "rectangle.on.rectangle.angled", {"CONTEXT", "ABOUT YOU"}},
        {Pane::general, "Apps & General", "gearshape", {"PER-APP CONTROL", "GENERAL"}},
        {Pane::beta, "Beta & Feedback", "sparkles", {"VELN BETA", "GOOD TO KNOW", "SEND FEEDBACK"}},
        {Pane::tryIt, "Try it", "text.cursor", {"TRY IT HERE"}},
    };
    auto w = open();
    ASSERT_EQ(std::size(cases), ControlPanelView::allPanes.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.title);
        EXPECT_EQ(ControlPanelView::allPanes[i], c.pane) << "rows run in case order";
        EXPECT_EQ(ControlPanelView::title(c.pane), c.title);
        EXPECT_EQ(ControlPanelView::paneNamed(c.title), c.pane);
        const std::string row = "panes/vstack#0/" + std::string(ControlPanelView::key(c.pane)) + "/hstack#0";
        EXPECT_EQ(at(*w, row + "/image#0").prop("symbol"), c.symbol);
        EXPECT_EQ(at(*w, row + "/text#0").text(), c.title);

        // The empty space right of the title is part of the click target.
        at(*w, row + "/spacer#0").click();
        settle(*w);
        EXPECT_EQ(cardTitles(*w), c.cards);
        for (Pane other : ControlPanelView::allPanes) {
            const std::string otherRow = "panes/vstack#0/" + std::string(ControlPanelView::key(other)) + "/hstack#0";
            const bool selected = other == c.pane;
            EXPECT_EQ(at(*w, otherRow + "/image#0").prop("color"), selected ? "accent" : "secondary");
            EXPECT_EQ(at(*w, otherRow).prop("background"), selected ? "accent@0.14" : "clear");
            EXPECT_EQ(at(*w, otherRow + "/text#0").prop("color"), "primary") << "the title keeps its colour";
        }
    }
    EXPECT_EQ(ControlPanelView::paneNamed("Home"), std::nullopt) << "a pane is known by its sidebar title";
}

TEST_F(ControlPanelViewTest, APanelOpensOnHomeAndAReopenedOneStartsAfresh)
{
    auto w = open();
    EXPECT_EQ(cardTitles(*w), (std::vector<std::string>{"PERMISSIONS", "MACOS PREDICTIVE TEXT"}));
    at(*w, "panes/vstack#0/beta").click();
    settle(*w);
    settings().enabled = false;
    const std::size_t slots = w->host().stateCount();
    EXPECT_GT(slots, 0u);
    w.reset();

    auto again = open();
    EXPECT_EQ(cardTitles(*again), (std::vector<std::string>{"PERMISSIONS", "MACOS PREDICTIVE TEXT"}));
    EXPECT_EQ(at(*again, "sidebar/status/enabled").prop("isOn"), "false") << "settings outlive the window";
}

TEST_F(ControlPanelViewTest, TheSidebarSwitchAndTheStoredSettingFollowEachOther)
{
    auto w = open();
    auto dot = [&] { return at(*w, "sidebar/status/dot").prop("fill"); };
    auto label = [&] { return at(*w, "sidebar/status/state").text(); };
    EXPECT_EQ(dot(), "green");
    EXPECT_EQ(label(), "On");

    at(*w, "sidebar/status/enabled").toggle(false);
    EXPECT_FALSE(settings().enabled.get()) << "written at once, before any render";
    settle(*w);
    EXPECT_EQ(dot(), "secondary");
    EXPECT_EQ(label(), "Off");
    EXPECT_EQ(at(*w, "header/enabled").prop("isOn"), "false") << "the Home header shows the same setting";

    // Changed elsewhere: the status menu, or the Home header's own switch.
    settings().enabled = true;
    settle(*w);
    EXPECT_EQ(label(), "On");
    at(*w, "header/enabled").toggle(false);
    settle(*w);
    EXPECT_EQ(label(), "Off");
    EXPECT_EQ(at(*w, "sidebar/status/enabled").prop("isOn"), "false");
}

TEST_F(ControlPanelViewTest, PermissionsAreReadOnAppearingAndEveryTickWhileOpen)
{
    status();  // read while both are granted
    desktop().setTrusted(false);
    desktop().events()->setListenAccess(false);
    EXPECT_TRUE(status().accessibilityGranted.get());

    auto w = open();
    EXPECT_FALSE(status().accessibilityGranted.get()) << "read when the panel comes on screen";
    EXPECT_FALSE(status().inputMonitoringGranted.get());

    // Granted in the system settings, with no action in the panel.
    desktop().setTrusted(true);
    desktop().events()->setListenAccess(true);
    w->advance(ControlPanelView::refreshInterval - Millis(1));
    EXPECT_FALSE(status().accessibilityGranted.get());
    w->advance(Millis(1));
    EXPECT_TRUE(status().accessibilityGranted.get());
    EXPECT_TRUE(status().inputMonitoringGranted.get());
    settle(*w);
    EXPECT_EQ(at(*w, "accessibility/state").prop("symbol"), "checkmark.circle.fill");

    // Revoked: the next tick shows it, again and again.
    desktop().events()->setListenAccess(false);
    w->advance(ControlPanelView::refreshInterval);
    EXPECT_FALSE(status().inputMonitoringGranted.get());
    int published = 0;
    auto counting = status().accessibilityGranted.subscribe([&](const bool&) { ++published; });
    w->advance(ControlPanelView::refreshInterval * 2);
    EXPECT_EQ(published, 2) << "every tick assigns the flags, changed or not";

    // A closed panel's timer is gone with it.
    w.reset();
    desktop().events()->setListenAccess(true);
    t.loop.advance(ControlPanelView::refreshInterval * 3);
    EXPECT_FALSE(status().inputMonitoringGranted.get());
}

TEST_F(ControlPanelViewTest, TheCardFrameIsTheSameForEveryCard)
{
    auto cardHost = [](std::optional<std::string> title) {
        return WindowHost::create("Cards", {400, 300}, [title](ViewContext&) {
            return VStack({}, ControlPanelView::card(title, Text("short").id("content")).id("card"));
        });
    };
    struct Case {
        std::optional<std::string> title;
        std::string shown;
    };
    const Case cases[] = {{"About you", "ABOUT YOU"}, {"macOS predictive text", "MACOS PREDICTIVE TEXT"}, {std::nullopt, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.value_or("(no title)"));
        ViewDriver w(cardHost(c.title));
        const auto card = w.find(byId("card"));
        EXPECT_EQ(card.prop("maxWidth"), "inf") << "as wide as the column, whatever the content";
        EXPECT_EQ(card.prop("frameAlign"), "leading");
        EXPECT_EQ(card.prop("padLeading"), "16");
        EXPECT_EQ(card.prop("padBottom"), "16");
        EXPECT_EQ(card.prop("background"), "material.regular");
        EXPECT_EQ(card.prop("radius"), "18");
        EXPECT_EQ(card.prop("border"), "white@0.1 0.5");
        EXPECT_EQ(card.prop("shadow"), "black@0.1 10 0 4");
        EXPECT_EQ(card.prop("spacing"), "10");
        EXPECT_EQ(w.exists(byId("card/title")), c.title.has_value());
        if (c.title) {
            const auto title = w.find(byId("card/title"));
            EXPECT_EQ(title.text(), c.shown);
            EXPECT_EQ(title.prop("font"), "caption2");
            EXPECT_EQ(title.prop("weight"), "semibold");
            EXPECT_EQ(title.prop("tracking"), "0.6");
            EXPECT_EQ(title.prop("color"), "secondary");
        }
        EXPECT_EQ(w.find(byId("card/content")).text(), "short");
    }
}

TEST_F(ControlPanelViewTest, ThePanelHasItsFixedSizeAndItsLayers)
{
    auto w = open();
    EXPECT_EQ(w->host().fittingSize(), (Size{640, 640}));
    const auto panel = w->find(byId(w->tree().id));
    EXPECT_EQ(panel.prop("width"), "640");
    EXPECT_EQ(panel.prop("height"), "640");
    EXPECT_EQ(at(*w, "sidebar").prop("width"), "178");
    EXPECT_EQ(at(*w, "hstack#0/divider#0").prop("opacity"), "0.5");
    EXPECT_EQ(at(*w, "hstack#0/detail").prop("indicators"), "true");
    const auto column = at(*w, "detail/home");
    EXPECT_EQ(column.prop("spacing"), "14");
    EXPECT_EQ(column.prop("padLeading"), "18");
    EXPECT_EQ(column.prop("padTop"), "30");
    EXPECT_EQ(column.prop("padBottom"), "20");
    EXPECT_EQ(at(*w, "background/gradient#0").prop("colors"), "accent@0.16,clear");
    EXPECT_EQ(at(*w, "background/circle#0").prop("offsetY"), "-200");
    EXPECT_EQ(at(*w, "background/circle#1").prop("fill"), "purple@0.14");
}

} // namespace
} // namespace veln::ui
