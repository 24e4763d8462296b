#include "app/MenuBarController.h"

#include "base/DebugLog.h"
#include "state/SettingsStore.h"
#include "base/Environment.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/MemoryAppBundle.h"
#include "platform/sim/SimStatusBar.h"
#include "support/TestLoop.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

struct MenuBarControllerTest : testing::Test {
    test::TestLoop t;
    ScopedPlatform p{sim::SimPlatform::make()};
    std::optional<Environment::Override> env{std::in_place, std::map<std::string, std::string>{}};

    MenuBarControllerTest() { resetTarnoDebugEnabled(); }
    ~MenuBarControllerTest() override
    {
        t.loop.runPending();
        test::resetSharedInstances();
        resetTarnoDebugEnabled();
    }
    sim::SimStatusBar& bar() { return static_cast<sim::SimStatusBar&>(*Platform::current().statusBar); }

    static std::vector<std::string> titles(const Menu& menu)
    {
        std::vector<std::string> out;
        for (const auto& item : menu)
            out.push_back(item.kind == MenuItem::Kind::separator ? "---" : item.title + (item.keyEquivalent.empty() ? "" : " ⌘" + item.keyEquivalent));
        return out;
    }
};

TEST_F(MenuBarControllerTest, TheItemIsNamedVisibleAndExplained)
{
    auto menu = MenuBarController::create();
    const auto& item = *menu->statusItem();
    EXPECT_EQ(item.autosaveName(), "TarnoMenuBarItem");
    EXPECT_TRUE(item.isVisible());
    ASSERT_TRUE(item.button());
    EXPECT_EQ(item.button()->toolTip, "Veln — predictive typing");
}

TEST_F(MenuBarControllerTest, TheMenuHasNineEntriesOrTenWithTheDebugTap)
{
    {
        auto menu = MenuBarController::create();
        const std::vector<std::string> expected = {"✨ 0 words saved today", "---", "Disable Veln", "Open Veln… ⌘,",
                                                   "---", "About Veln", "Check for Updates…", "---", "Quit Veln ⌘q"};
        EXPECT_EQ(titles(menu->statusItem()->menu()), expected);
        EXPECT_FALSE(menu->statusItem()->menu()[0].enabled);
    }
    env.reset();
    env.emplace(std::map<std::string, std::string>{{"TARNO_DEBUG_TAP", ""}});
    resetTarnoDebugEnabled();
    auto menu = MenuBarController::create();
    const std::vector<std::string> expected = {"✨ 0 words saved today", "---", "Disable Veln", "Open Veln… ⌘,",
                                               "Debug… ⌘d", "---", "About Veln", "Check for Updates…", "---",
                                               "Quit Veln ⌘q"};
    EXPECT_EQ(titles(menu->statusItem()->menu()), expected);
}

TEST_F(MenuBarControllerTest, WordsSavedTitleUsesTheSingularOnlyForOne)
{
    struct Case {
        std::int64_t count;
        const char* title;
    };
    const Case cases[] = {{0, "✨ 0 words saved today"}, {1, "✨ 1 word saved today"}, {2, "✨ 2 words saved today"},
                          {1001, "✨ 1001 words saved today"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(MenuBarController::wordsSavedTitle(c.count), c.title);
    }
}

TEST_F(MenuBarControllerTest, ChoosingDisableSwitchesOffRedrawsAndReportsTheNewValue)
{
    auto menu = MenuBarController::create();
    std::vector<bool> reported;
    menu->onToggle = [&](bool v) { reported.push_back(v); };
    ASSERT_TRUE(menu->statusItem()->choose("Disable Veln"));
    EXPECT_FALSE(SettingsStore::shared().enabled.get());
    EXPECT_EQ(Platform::current().defaults->get("enabled"), nlohmann::json(false));
    EXPECT_EQ(reported, std::vector<bool>{false});
    EXPECT_EQ(menu->statusItem()->menu()[2].title, "Enable Veln");
    const auto* button = menu->statusItem()->button();
    ASSERT_TRUE(button->image);
    EXPECT_EQ(button->image->source, "symbol:pencil.slash");
    EXPECT_EQ(button->image->accessibilityDescription, "Veln disabled");
    EXPECT_TRUE(button->image->isTemplate);

    ASSERT_TRUE(menu->statusItem()->choose("Enable Veln"));
    EXPECT_EQ(reported, (std::vector<bool>{false, true}));
    EXPECT_EQ(menu->statusItem()->button()->image->source, "symbol:pencil");
}

TEST_F(MenuBarControllerTest, ASwitchElsewhereRedrawsWithoutOpeningTheMenu)
{
    auto menu = MenuBarController::create();
    SettingsStore::shared().enabled = false;
    t.loop.runPending();
    EXPECT_EQ(menu->statusItem()->menu()[2].title, "Enable Veln");
    EXPECT_EQ(menu->statusItem()->button()->image->source, "symbol:pencil.slash");
}

TEST_F(MenuBarControllerTest, TheButtonShowsTheIconThenTheSymbolThenATextSign)
{
    struct Case {
        const char* name;
        bool icon;
        bool symbols;
        bool enabled;
        std::optional<std::string> source;
        bool templateImage;
        bool dimmed;
        std::string title;
    };
    const Case cases[] = {
        {"icon enabled", true, true, true, "/bundle/AppIcon.icns", false, false, ""},
        {"icon disabled", true, true, false, "/bundle/AppIcon.icns", false, true, ""},
        {"symbol enabled", false, true, true, "symbol:pencil", true, false, ""},
        {"symbol disabled", false, true, false, "symbol:pencil.slash", true, false, ""},
        {"text enabled", false, false, true, std::nullopt, false, false, "✎"},
        {"text disabled", false, false, false, std::nullopt, false, false, "✕"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedPlatform fresh(sim::SimPlatform::make());
        test::resetSharedInstances();
        if (c.icon)
            static_cast<sim::MemoryAppBundle&>(*Platform::current().bundle).setImage("AppIcon", "icns", Image{"/bundle/AppIcon.icns", 512, 512, true, ""});
        if (!c.symbols)
            bar().setSymbols({});
        SettingsStore::shared().enabled = c.enabled;
        auto menu = MenuBarController::create();
        const auto* button = menu->statusItem()->button();
        EXPECT_EQ(button->image ? std::optional<std::string>(button->image->source) : std::nullopt, c.source);
        if (button->image) {
            EXPECT_EQ(button->image->isTemplate, c.templateImage);
            if (c.icon) {
                EXPECT_EQ(button->image->width, 18);
            }
        }
        EXPECT_EQ(button->appearsDisabled, c.dimmed);
        EXPECT_EQ(button->title, c.title);
    }
}

TEST_F(MenuBarControllerTest, TheSameWordCountTwiceRebuildsOnceAndANewCountRebuilds)
{
    auto menu = MenuBarController::create();
    const int before = menu->statusItem()->menuSetCount();
    SettingsStore::shared().recompute();
    t.loop.runPending();
    EXPECT_EQ(menu->statusItem()->menuSetCount(), before);

    SettingsStore::shared().addWordsSaved(1);
    t.loop.runPending();
    EXPECT_EQ(menu->statusItem()->menuSetCount(), before + 1);
    EXPECT_EQ(menu->statusItem()->menu()[0].title, "✨ 1 word saved today");
    SettingsStore::shared().recompute();
    t.loop.runPending();
    EXPECT_EQ(menu->statusItem()->menuSetCount(), before + 1);
}

TEST_F(MenuBarControllerTest, ItemsWithoutCallbacksDoNothingAndAGoneControllerIsNotCalled)
{
    auto menu = MenuBarController::create();
    EXPECT_TRUE(menu->statusItem()->choose("Open Veln…"));
    EXPECT_TRUE(menu->statusItem()->choose("Quit Veln"));
    auto item = menu->statusItem();
    menu.reset();
    EXPECT_TRUE(item->choose("Disable Veln"));
    EXPECT_TRUE(SettingsStore::shared().enabled.get()) << "a gone controller's item changes nothing";
    SettingsStore::shared().enabled = false;
    t.loop.runPending();
}

} // namespace
} // namespace veln
