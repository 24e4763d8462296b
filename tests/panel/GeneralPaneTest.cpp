#include "PanelFixture.h"

#include "capture/ActivityKind.h"
#include "platform/DefaultsStore.h"
#include "platform/sim/SimulatedLoginItems.h"
#include "ui/panel/GeneralPane.h"

#include <nlohmann/json.hpp>

namespace veln::ui {
namespace {

using test::PanelFixture;
using DetectedApp = GeneralPane::DetectedApp;

struct GeneralPaneTest : PanelFixture {
    std::unique_ptr<ViewDriver> w;

    void openGeneral()
    {
        w = open();
        at(*w, "panes/vstack#0/general").click();
        settle(*w);
    }
    std::int32_t launch(const std::string& bundleID, const std::string& name,
                        ActivationPolicy policy = ActivationPolicy::regular)
    {
        return desktop().launchApp(bundleID, name, policy);
    }
    static std::vector<std::string> names(const std::vector<DetectedApp>& apps)
    {
        std::vector<std::string> out;
        for (const DetectedApp& app : apps)
            out.push_back(app.name);
        return out;
    }
    static std::vector<std::string> ids(const std::vector<DetectedApp>& apps)
    {
        std::vector<std::string> out;
        for (const DetectedApp& app : apps)
            out.push_back(app.id);
        return out;
    }
    std::string row(const std::string& bundleID) { return "perAppSection/vstack#0/" + bundleID; }
    std::string notRunningRow(const std::string& bundleID) { return "perAppSection/vstack#0/notRunning:" + bundleID; }
    bool notRunningShown() { return has(*w, "notRunningDivider") || has(*w, "notRunningTitle"); }
    sim::SimulatedLoginItems& loginItems() { return static_cast<sim::SimulatedLoginItems&>(*platform->loginItems); }
};

TEST_F(GeneralPaneTest, OnlyRegularNamedApplicationsOtherThanTheProgramAreListedOncePerIdentifier)
{
    launch("app.tarno.Tarno", "Veln");
    launch("com.apple.mail", "Mail");
    launch("com.example.menuextra", "Menu Extra", ActivationPolicy::accessory);
    launch("com.example.daemon", "Daemon", ActivationPolicy::prohibited);
    launch("", "No Identifier");
    launch("com.example.nameless", "");
    launch("com.example.nameless", "Named Later");
    launch("com.apple.Notes", "Notes");
    launch("com.apple.Notes", "Notes");
    EXPECT_EQ(ids(GeneralPane::detectedApps()),
              (std::vector<std::string>{"com.apple.mail", "com.example.nameless", "com.apple.Notes"}))
        << "a nameless instance does not hide a later one that has a name";
    EXPECT_EQ(names(GeneralPane::detectedApps()), (std::vector<std::string>{"Mail", "Named Later", "Notes"}));

    // The program stays out even while its own panel is in front.
    openGeneral();
    EXPECT_FALSE(has(*w, row("app.tarno.Tarno")));
    EXPECT_TRUE(has(*w, row("com.apple.Notes")));
}

TEST_F(GeneralPaneTest, RowsShowTheKindAndEitherASwitchOrTheSafetyNote)
{
    struct Case {
        const char* id;
        const char* name;
        const char* kind;
        bool policyOff;
    };
    const Case cases[] = {
        {"com.microsoft.VSCode", "Code", "Code editor", true},
        {"com.googlecode.iterm2", "iTerm", "Terminal", true},
        {"com.agilebits.onepassword7", "1Password 7", "App", true},
        {"com.example.mybank", "My Money", "App", true},
        {"com.apple.Safari", "Safari", "Web browser", false},
        {"com.apple.mail", "Mail", "Email", false},
        {"com.hnc.Discord", "Discord", "Messaging", false},
        {"md.obsidian", "Obsidian", "Notes", false},
        {"com.microsoft.Word", "Microsoft Word", "Documents", false},
        {"com.figma.Desktop", "Figma", "Design", false},
        {"com.microsoft.Excel", "Microsoft Excel", "Spreadsheet", false},
        {"org.example.calculator", "Calculator", "App", false},
    };
    for (const Case& c : cases)
        launch(c.id, c.name);
    // A safety-off application keeps whatever the set holds for it; its row cannot change it.
    settings().disabledApps = std::set<std::string>{"com.googlecode.iterm2"};
    openGeneral();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(at(*w, row(c.id) + "/vstack#0/name").text(), c.name);
        EXPECT_EQ(at(*w, row(c.id) + "/vstack#0/kind").text(), c.kind);
        EXPECT_EQ(has(*w, row(c.id) + "/safety"), c.policyOff);
        EXPECT_EQ(has(*w, row(c.id) + "/enabled"), !c.policyOff);
        if (c.policyOff) {
            EXPECT_EQ(at(*w, row(c.id) + "/safety").text(), "Off (safety)");
        }
    }
    EXPECT_FALSE(notRunningShown()) << "a running safety-off application is not 'not running'";

    const std::pair<ActivityKind, const char*> labels[] = {
        {ActivityKind::codeEditor, "Code editor"}, {ActivityKind::browser, "Web browser"}, {ActivityKind::mail, "Email"},
        {ActivityKind::chat, "Messaging"}, {ActivityKind::notes, "Notes"}, {ActivityKind::document, "Documents"},
        {ActivityKind::terminal, "Terminal"}, {ActivityKind::design, "Design"}, {ActivityKind::spreadsheet, "Spreadsheet"},
        {ActivityKind::other, "App"},
    };
    ASSERT_EQ(std::size(labels), allActivityKinds.size());
    for (const auto& [kind, label] : labels)
        EXPECT_EQ(GeneralPane::kindLabel(kind), label) << toString(kind);
}

TEST_F(GeneralPaneTest, RowsSortByNameIgnoringCaseAndEqualNamesKeepTheSystemsOrder)
{
    launch("com.example.zulu", "zulu");
    launch("com.example.beta", "Beta");
    launch("com.example.alpha-small", "alpha");
    launch("com.example.emma", "Emma");
    launch("com.example.alpha-capital", "Alpha");
    launch("com.example.emile", "Émile");
    launch("com.example.alpha-small-2", "ALPHA");
    EXPECT_EQ(ids(GeneralPane::detectedApps()),
              (std::vector<std::string>{"com.example.alpha-small", "com.example.alpha-capital", "com.example.alpha-small-2",
                                        "com.example.beta", "com.example.emile", "com.example.emma", "com.example.zulu"}));
}

TEST_F(GeneralPaneTest, SwitchingAnApplicationOffAndOnWritesExactlyItsIdentifier)
{
    launch("com.apple.mail", "Mail");
    const std::int32_t notes = launch("com.apple.Notes", "Notes");
    settings().disabledApps = std::set<std::string>{"com.example.other"};
    openGeneral();
    EXPECT_EQ(at(*w, row("com.apple.Notes") + "/enabled").prop("isOn"), "true");

    at(*w, row("com.apple.Notes") + "/enabled").toggle(false);
    EXPECT_EQ(settings().disabledApps.get(), (std::set<std::string>{"com.apple.Notes", "com.example.other"}));
    EXPECT_EQ(platform->defaults->get("disabledApps"), nlohmann::json({"com.apple.Notes", "com.example.other"}));
    settle(*w);
    EXPECT_EQ(at(*w, row("com.apple.Notes") + "/enabled").prop("isOn"), "false");
    EXPECT_EQ(at(*w, row("com.apple.mail") + "/enabled").prop("isOn"), "true");

    at(*w, row("com.apple.Notes") + "/enabled").toggle(true);
    EXPECT_EQ(settings().disabledApps.get(), std::set<std::string>{"com.example.other"});
    at(*w, row("com.apple.Notes") + "/enabled").toggle(false);
    settle(*w);

    // Quit: within one refresh tick it moves to the not-running list, without any notification.
    desktop().quitApp(notes);
    w->advance(ControlPanelView::refreshInterval - Millis(1));
    settle(*w);
    EXPECT_TRUE(has(*w, row("com.apple.Notes") + "/enabled")) << "no notification of its own";
    w->advance(Millis(1));
    settle(*w);
    EXPECT_FALSE(has(*w, row("com.apple.Notes")));
    EXPECT_EQ(at(*w, notRunningRow("com.apple.Notes") + "/id").text(), "com.apple.Notes");
}

TEST_F(GeneralPaneTest, TheNotRunningListSortsPlainlyAndEnableRemovesOnlyItsOwnIdentifier)
{
    launch("com.apple.mail", "Mail");
    openGeneral();
    EXPECT_FALSE(notRunningShown()) << "nothing disabled";
    settings().disabledApps = std::set<std::string>{"com.apple.mail"};
    settle(*w);
    EXPECT_FALSE(notRunningShown()) << "the only disabled application is running";

    // Running but not listable: an accessory application's identifier counts as not running.
    launch("com.example.menuextra", "Menu Extra", ActivationPolicy::accessory);
    settings().disabledApps = std::set<std::string>{"org.b", "Org.a", "com.z", "Zeta", "com.apple.mail", "com.example.menuextra"};
    settle(*w);
    EXPECT_EQ(GeneralPane::disabledNotRunning(GeneralPane::detectedApps()),
              (std::vector<std::string>{"Org.a", "Zeta", "com.example.menuextra", "com.z", "org.b"}));
    EXPECT_EQ(at(*w, "notRunningTitle").text(), "Disabled (not running)");
    const auto id = at(*w, notRunningRow("Zeta") + "/id");
    EXPECT_EQ(id.prop("lineLimit"), "1");
    EXPECT_EQ(id.prop("truncation"), "middle");

    at(*w, notRunningRow("Zeta") + "/enable").click();
    EXPECT_EQ(settings().disabledApps.get(),
              (std::set<std::string>{"org.b", "Org.a", "com.z", "com.apple.mail", "com.example.menuextra"}));
    settle(*w);
    EXPECT_FALSE(has(*w, notRunningRow("Zeta")));
    for (const char* left : {"org.b", "Org.a", "com.z", "com.example.menuextra"})
        at(*w, notRunningRow(left) + "/enable").click();
    settle(*w);
    EXPECT_FALSE(notRunningShown());
    EXPECT_EQ(settings().disabledApps.get(), std::set<std::string>{"com.apple.mail"});
}

TEST_F(GeneralPaneTest, TheGeneralCardWritesLaunchAtLoginAndTheUpdateChannel)
{
    openGeneral();
    EXPECT_EQ(at(*w, "generalSection/vstack#0/launchAtLogin").text(), "Launch at login");
    EXPECT_EQ(at(*w, "generalSection/vstack#0/launchAtLogin").prop("isOn"), "false");
    at(*w, "generalSection/vstack#0/launchAtLogin").toggle(true);
    EXPECT_EQ(loginItems().status(), LoginItemStatus::enabled);
    EXPECT_FALSE(platform->defaults->get("launchAtLogin")) << "the login item is the only record";
    settle(*w);
    EXPECT_EQ(at(*w, "generalSection/vstack#0/launchAtLogin").prop("isOn"), "true");

    // A refused change does not leave the switch claiming it worked: it shows the system's state.
    loginItems().setRefusesChanges(true);
    at(*w, "generalSection/vstack#0/launchAtLogin").toggle(false);
    settle(*w);
    EXPECT_EQ(loginItems().status(), LoginItemStatus::enabled);
    EXPECT_EQ(at(*w, "generalSection/vstack#0/launchAtLogin").prop("isOn"), "true");

    auto updates = [&] { return at(*w, "generalSection/vstack#0/updates"); };
    EXPECT_EQ(updates().text(), "Beta");
    updates().select("stable");
    EXPECT_EQ(platform->defaults->get("updateChannel"), nlohmann::json("stable"));
    settle(*w);
    EXPECT_EQ(updates().text(), "Stable");
    // A channel the picker does not offer selects nothing until the user picks one.
    settings().updateChannel = "nightly";
    settle(*w);
    EXPECT_EQ(updates().text(), "");
    updates().select("beta");
    EXPECT_EQ(settings().updateChannel.get(), "beta");
}

} // namespace
} // namespace veln::ui
