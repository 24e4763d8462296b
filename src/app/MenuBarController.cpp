#include "app/MenuBarController.h"

#include "base/DebugLog.h"
#include "state/SettingsStore.h"
#include "base/MainLoop.h"
#include "platform/Platform.h"
#include "platform/AppBundle.h"

namespace veln {

std::shared_ptr<MenuBarController> MenuBarController::create()
{
    VELN_ASSERT_MAIN();
    std::shared_ptr<MenuBarController> controller(new MenuBarController());
    controller->m_statusItem = Platform::current().statusBar->makeStatusItem();
    controller->m_statusItem->setAutosaveName("TarnoMenuBarItem");
    controller->m_statusItem->setVisible(true);
    if (auto* button = controller->m_statusItem->button())
        button->toolTip = "Veln — predictive typing";
    controller->updateButtonImage();
    controller->rebuildMenu();
    controller->subscribe();
    return controller;
}

void MenuBarController::subscribe()
{
    auto& settings = SettingsStore::shared();
    // Delivered on a later turn, after the store holds the new value the redraw reads.
    m_subscriptions.push_back(deliverLater(settings.enabled, m_alive.guard([this](const bool&) {
        updateButtonImage();
        rebuildMenu();
    })));
    m_lastWordsToday = settings.wordsToday.get();
    m_subscriptions.push_back(settings.wordsToday.subscribe(m_alive.guard([this](const std::int64_t& count) {
        if (count == m_lastWordsToday)
            return;
        m_lastWordsToday = count;
        MainLoop::main().post(m_alive.guard([this] { rebuildMenu(); }));
    })));
}

void MenuBarController::updateButtonImage()
{
    StatusButton* button = m_statusItem ? m_statusItem->button() : nullptr;
    if (!button)
        return;
    const bool enabled = SettingsStore::shared().enabled.get();
    // Read from the bundle at every redraw, so a replaced icon shows without a restart.
    if (auto icon = Platform::current().bundle->imageResource("AppIcon", "icns")) {
        Image scaled = *icon;
        scaled.width = 18;
        scaled.height = 18;
        scaled.isTemplate = false;
        button->image = scaled;
        button->appearsDisabled = !enabled;
        button->title.clear();
        return;
    }
    auto symbol = Platform::current().statusBar->systemSymbol(enabled ? "pencil" : "pencil.slash",
                                                               enabled ? "Veln enabled" : "Veln disabled");
    if (symbol) {
        symbol->isTemplate = true;
        button->image = *symbol;
        button->appearsDisabled = false;
        button->title.clear();
    } else {
        button->image.reset();
        button->title = enabled ? "✎" : "✕";
    }
}

std::string MenuBarController::wordsSavedTitle(std::int64_t count)
{
    return "✨ " + std::to_string(count) + " word" + (count == 1 ? "" : "s") + " saved today";
}

void MenuBarController::rebuildMenu()
{
    if (!m_statusItem)
        return;
    auto& settings = SettingsStore::shared();
    auto action = [this](void (MenuBarController::*method)()) {
        return m_alive.guard([this, method] { (this->*method)(); });
    };

    Menu menu;
    menu.push_back({MenuItem::Kind::item, wordsSavedTitle(settings.wordsToday.get()), {}, false, {}});
    menu.push_back(MenuItem::separator());
    menu.push_back({MenuItem::Kind::item, settings.enabled.get() ? "Disable Veln" : "Enable Veln", {}, true,
                    action(&MenuBarController::toggleTapped)});
    menu.push_back({MenuItem::Kind::item, "Open Veln…", ",", true, action(&MenuBarController::settingsTapped)});
    if (tarnoDebugEnabled())
        menu.push_back({MenuItem::Kind::item, "Debug…", "d", true, action(&MenuBarController::debugTapped)});
    menu.push_back(MenuItem::separator());
    menu.push_back({MenuItem::Kind::item, "About Veln", {}, true, action(&MenuBarController::aboutTapped)});
    menu.push_back({MenuItem::Kind::item, "Check for Updates…", {}, true, action(&MenuBarController::checkUpdatesTapped)});
    menu.push_back(MenuItem::separator());
    menu.push_back({MenuItem::Kind::item, "Quit Veln", "q", true, action(&MenuBarController::quitTapped)});
    m_statusItem->setMenu(std::move(menu));
}

void MenuBarController::toggleTapped()
{
    auto& settings = SettingsStore::shared();
    settings.enabled = !settings.enabled.get();
    updateButtonImage();
    rebuildMenu();
    if (onToggle)
        onToggle(settings.enabled.get());
}

void MenuBarController::settingsTapped()
{
    if (onSettings)
        onSettings();
}

void MenuBarController::debugTapped()
{
    if (onDebug)
        onDebug();
}

void MenuBarController::aboutTapped()
{
    if (onAbout)
        onAbout();
}

void MenuBarController::checkUpdatesTapped()
{
    if (onCheckUpdates)
        onCheckUpdates();
}

void MenuBarController::quitTapped()
{
    if (onQuit)
        onQuit();
}

} // namespace veln
