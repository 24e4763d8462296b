#include "capture/ActivityContext.h"
#include "capture/AppPolicy.h"
#include "capture/SensitiveContent.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/Desktop.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <optional>
#include <string>
#include <vector>

namespace veln {
namespace {

using K = ActivityKind;

TEST(ActivityContextTest, EveryBundleFragmentAndNameWordClassifiesAsItsKind)
{
    struct KindLists {
        K kind;
        std::vector<std::string> fragments;
        std::vector<std::string> words;
    };
    const KindLists lists[] = {
        {K::codeEditor,
         {"com.microsoft.vscode", "com.vscodium", "com.todesktop", "dev.zed", "com.sublimetext",
          "com.apple.dt.xcode", "com.jetbrains", "com.google.android.studio", "com.panic.nova",
          "com.exafunction.windsurf"},
         {"code", "vscode", "vscodium", "xcode", "cursor", "zed", "sublime", "intellij", "pycharm",
          "webstorm", "goland", "rubymine", "phpstorm", "clion", "windsurf", "nova"}},
        {K::terminal,
         {"com.apple.terminal", "com.googlecode.iterm2", "dev.warp", "com.mitchellh.ghostty",
          "io.alacritty", "net.kovidgoyal.kitty", "co.zeit.hyper"},
         {"terminal", "iterm", "warp", "ghostty", "alacritty", "kitty", "hyper", "tmux"}},
        {K::mail,
         {"com.apple.mail", "com.microsoft.outlook", "com.readdle.smartemail", "it.bloop.airmail",
          "com.superhuman"},
         {"mail", "outlook", "spark", "airmail", "superhuman", "canary"}},
        {K::chat,
         {"com.tinyspeck.slackmacgap", "com.hnc.discord", "com.apple.mobilesms",
          "org.whispersystems.signal-desktop", "net.whatsapp", "ph.telegra", "com.microsoft.teams"},
         {"slack", "discord", "messages", "imessage", "telegram", "whatsapp", "signal", "teams",
          "messenger"}},
        {K::notes,
         {"notion.id", "md.obsidian", "net.shinyfrog.bear", "com.lukilabs", "com.apple.notes",
          "com.logseq", "com.evernote", "com.agiletortoise.drafts"},
         {"notion", "obsidian", "bear", "craft", "notes", "logseq", "evernote", "drafts", "anytype",
          "roam"}},
        {K::document,
         {"com.apple.iwork.pages", "com.microsoft.word", "com.literatureandlatte.scrivener",
          "com.ulyssesapp"},
         {"pages", "word", "scrivener", "ulysses"}},
        {K::spreadsheet, {"com.apple.iwork.numbers", "com.microsoft.excel"}, {"numbers", "excel", "sheets"}},
        {K::design,
         {"com.figma", "com.bohemiancoding.sketch", "com.adobe", "com.seriflabs", "com.pixelmator"},
         {"figma", "sketch", "photoshop", "illustrator", "affinity", "pixelmator"}},
        {K::browser,
         {"com.apple.safari", "com.google.chrome", "org.mozilla.firefox", "company.thebrowser",
          "com.brave", "com.microsoft.edgemac", "com.vivaldi", "com.operasoftware", "com.kagi"},
         {"safari", "chrome", "firefox", "arc", "brave", "edge", "vivaldi", "opera", "orion"}},
    };
    for (const auto& l : lists) {
        for (const auto& fragment : l.fragments) {
            // Upper-cased, inside a longer identifier, with a display name that matches nothing.
            std::string id = "x." + fragment + ".Helper";
            for (char& c : id)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            SCOPED_TRACE("fragment " + id);
            EXPECT_EQ(ActivityContext::describe(id, "Qq").kind, l.kind);
        }
        for (const auto& word : l.words) {
            std::string title = word;
            title[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(title[0])));
            const std::string name = "My " + title + "-App";
            SCOPED_TRACE("word " + name);
            EXPECT_EQ(ActivityContext::describe("org.example.zz", name).kind, l.kind);
        }
    }
}

TEST(ActivityContextTest, NamesPhrasesAndMatchingRules)
{
    struct Case {
        const char* name;
        std::string bundleID;
        std::optional<std::string> appName;
        Activity expected;
    };
    const Case cases[] = {
        {"editor by fragment, display name kept", "com.microsoft.VSCode", "Visual Studio Code",
         {K::codeEditor, "Visual Studio Code", "writing code in Visual Studio Code"}},
        {"terminal phrase has no name", "com.apple.Terminal", "Terminal",
         {K::terminal, "Terminal", "working in the terminal"}},
        {"terminal by name word", "org.example.shell", "Fancy Tmux",
         {K::terminal, "Fancy Tmux", "working in the terminal"}},
        {"google and docs together are a document", "org.example.web", "Google Docs",
         {K::document, "Google Docs", "writing a document in Google Docs"}},
        {"docs alone is nothing", "org.example.web", "Docs", {K::other, "Docs", "writing in Docs"}},
        {"google alone is nothing", "org.example.web", "Google", {K::other, "Google", "writing in Google"}},
        {"name from the last piece", "com.example.Foo", std::nullopt, {K::other, "Foo", "writing in Foo"}},
        {"derived name is capitalised", "com.example.fooBar", std::nullopt,
         {K::other, "Foobar", "writing in Foobar"}},
        {"empty display name falls back to the bundle", "com.example.fooBar", "",
         {K::other, "Foobar", "writing in Foobar"}},
        {"empty pieces are dropped", "com.example.thing..", std::nullopt,
         {K::other, "Thing", "writing in Thing"}},
        {"derived name is classified too", "org.example.mail", std::nullopt,
         {K::mail, "Mail", "writing an email in Mail"}},
        {"no bundle, no name", "", std::nullopt, {K::other, "an app", "writing in an app"}},
        {"only dots", "...", std::nullopt, {K::other, "an app", "writing in an app"}},
        {"no bundle but a display name", "", "Foo", {K::other, "Foo", "writing in Foo"}},
        {"first match wins: mail before notes", "org.example.x", "Notes Mail",
         {K::mail, "Notes Mail", "writing an email in Notes Mail"}},
        {"editor fragment beats a browser name", "com.jetbrains.fleet", "Chrome",
         {K::codeEditor, "Chrome", "writing code in Chrome"}},
        {"name words are whole words", "org.example.x", "Codex", {K::other, "Codex", "writing in Codex"}},
        {"digits stay inside a word", "org.example.x", "Mail2", {K::other, "Mail2", "writing in Mail2"}},
        {"name words ignore letter case", "org.example.x", "OUTLOOK web",
         {K::mail, "OUTLOOK web", "writing an email in OUTLOOK web"}},
        {"fragments match anywhere in the id", "xcom.sublimetext4", "Qq",
         {K::codeEditor, "Qq", "writing code in Qq"}},
        {"derived name capitalised beyond ascii", "com.example.ÉCOLE", std::nullopt,
         {K::other, "École", "writing in École"}},
        {"words split at non-ascii punctuation", "org.example.x", "Team\xE2\x80\x94Slack",
         {K::chat, "Team\xE2\x80\x94Slack", "chatting in Team\xE2\x80\x94Slack"}},
        {"upper-case non-ascii name words are lowered", "org.example.x", "Écrire MAIL",
         {K::mail, "Écrire MAIL", "writing an email in Écrire MAIL"}},
        {"chat", "com.tinyspeck.slackmacgap", "Slack", {K::chat, "Slack", "chatting in Slack"}},
        {"notes", "md.obsidian", "Obsidian", {K::notes, "Obsidian", "taking notes in Obsidian"}},
        {"spreadsheet", "com.microsoft.Excel", "Microsoft Excel",
         {K::spreadsheet, "Microsoft Excel", "working on a spreadsheet in Microsoft Excel"}},
        {"design", "com.figma.Desktop", "Figma", {K::design, "Figma", "designing in Figma"}},
        {"browser", "com.apple.Safari", "Safari", {K::browser, "Safari", "browsing the web in Safari"}},
        {"a Linux identity matches only as the whole name", "org.example.x", "Kate Notes",
         {K::notes, "Kate Notes", "taking notes in Kate Notes"}},
        {"a Linux identity matches only as the whole id", "codebreaker", "Codebreaker",
         {K::other, "Codebreaker", "writing in Codebreaker"}},
        {"a Linux identity in any letter case", "KONSOLE", std::nullopt,
         {K::terminal, "Konsole", "working in the terminal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ActivityContext::describe(c.bundleID, c.appName), c.expected);
    }
}

TEST(ActivityContextTest, KindRawValuesAreExactlyTheCaseNames)
{
    const char* names[] = {"codeEditor", "browser", "mail", "chat", "notes", "document",
                           "terminal", "design", "spreadsheet", "other"};
    for (std::size_t i = 0; i < allActivityKinds.size(); ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(toString(allActivityKinds[i]), names[i]);
        EXPECT_EQ(activityKindFromString(names[i]), allActivityKinds[i]);
    }
    for (const char* bad : {"CodeEditor", "code editor", "", "other ", "Mail"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(activityKindFromString(bad), std::nullopt);
    }
}

TEST(AppPolicyTest, CompletionsStayOffInSecureFieldsEditorsTerminalsAndSensitiveApps)
{
    using AppPolicy::FieldSecurity;
    struct Case {
        const char* name;
        K kind;
        std::string bundleID;
        FieldSecurity field;
        bool enabled;
    };
    const Case cases[] = {
        {"ordinary mail field", K::mail, "com.apple.mail", FieldSecurity::normal, true},
        {"other app", K::other, "org.example.app", FieldSecurity::normal, true},
        {"secure field anywhere", K::mail, "com.apple.mail", FieldSecurity::secure, false},
        {"code editor", K::codeEditor, "com.microsoft.VSCode", FieldSecurity::normal, false},
        {"terminal outside secure fields", K::terminal, "com.apple.Terminal", FieldSecurity::normal, false},
        {"any bundle containing bank", K::browser, "com.mybank.app", FieldSecurity::normal, false},
        {"system passwords app", K::other, "com.apple.Passwords", FieldSecurity::normal, false},
        {"password manager", K::other, "com.bitwarden.desktop", FieldSecurity::normal, false},
        {"empty bundle", K::other, "", FieldSecurity::normal, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppPolicy::completionsEnabled(c.kind, c.bundleID, c.field), c.enabled);
    }
}

TEST(AppPolicyTest, SubroleIsReadFromTheElementOrIsNothing)
{
    test::TestLoop t;
    ScopedPlatform platform(sim::SimPlatform::make());
    auto& desktop = *sim::SimPlatform::current().desktop;
    auto& ax = *Platform::current().accessibility;
    const auto pid = desktop.launchApp("com.example.app", "Example");
    auto window = desktop.addWindow(pid, "Login", Rect(0, 0, 400, 300));
    sim::FieldOptions secure;
    secure.subrole = std::string(AppPolicy::kSecureTextFieldSubrole);
    auto password = desktop.addTextField(window, Rect(10, 10, 100, 20), "hunter22", secure);
    sim::FieldOptions search;
    search.subrole = std::string(AppPolicy::kSearchFieldSubrole);
    auto query = desktop.addTextField(window, Rect(10, 40, 100, 20), "", search);
    auto plain = desktop.addTextField(window, Rect(10, 70, 100, 20), "hello");

    EXPECT_EQ(AppPolicy::subrole(ax, password), "AXSecureTextField");
    EXPECT_EQ(AppPolicy::subrole(ax, query), "AXSearchField");
    EXPECT_EQ(AppPolicy::subrole(ax, plain), std::nullopt);
    EXPECT_EQ(AppPolicy::subrole(ax, nullptr), std::nullopt);
}

TEST(ActivityContextTest, LinuxApplicationsAsX11NamesThemFallInTheirClass)
{
    // Each row: the identity and window class an X11 session gives, the class, and the policy.
    std::ifstream fixture(VELN_FIXTURES_DIR "/capture/linux_app_identities.tsv");
    ASSERT_TRUE(fixture) << "fixture missing";
    std::string line;
    int rows = 0;
    while (std::getline(fixture, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::string identity, windowClass, kindName, policy;
        ASSERT_TRUE(std::getline(fields, identity, '\t') && std::getline(fields, windowClass, '\t')
                    && std::getline(fields, kindName, '\t') && std::getline(fields, policy))
            << "malformed row: " << line;
        SCOPED_TRACE(identity + " / " + windowClass);
        const auto expected = activityKindFromString(kindName);
        ASSERT_TRUE(expected) << "unknown kind " << kindName;
        const Activity activity = ActivityContext::describe(identity, windowClass);
        EXPECT_EQ(activity.kind, *expected);
        const bool sensitive = SensitiveContent::isSensitiveApp(identity);
        EXPECT_EQ(sensitive, policy == "sensitive");
        EXPECT_EQ(AppPolicy::completionsEnabled(activity.kind, identity, AppPolicy::FieldSecurity::normal),
                  policy == "on");
        ++rows;
    }
    EXPECT_GT(rows, 0) << "the fixture holds no rows";
}

TEST(AppPolicyTest, ATerminalScreenIsATerminalInAnyApplication)
{
    struct Case {
        const char* name;
        K appKind;
        std::optional<std::string> subrole;
        K expected;
    };
    const Case cases[] = {
        {"terminal pane of an editor", K::other, "AXTerminal", K::terminal},
        {"terminal pane of a code editor", K::codeEditor, "AXTerminal", K::terminal},
        {"plain text area keeps the app's kind", K::mail, std::nullopt, K::mail},
        {"search field keeps the app's kind", K::browser, "AXSearchField", K::browser},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppPolicy::fieldKind(c.appKind, c.subrole), c.expected);
    }
    EXPECT_FALSE(AppPolicy::completionsEnabled(AppPolicy::fieldKind(K::other, std::string("AXTerminal")),
                                               "org.example.files", AppPolicy::FieldSecurity::normal));
}

} // namespace
} // namespace veln
