#include "app/AppDelegate.h"

#include "app/ServiceAddress.h"
#include "state/SettingsStore.h"
#include "base/Environment.h"
#include "base/MainLoop.h"
#include "platform/Platform.h"
#include "platform/AppBundle.h"
#include "platform/WindowSystem.h"

#include <cstdio>

namespace veln {

namespace {

Application& app()
{
    return *Platform::current().application;
}

// The style every shell window except the debug window shares: no visible title bar.
void applyBorderlessTitleBar(Window& window)
{
    window.setTitlebarAppearsTransparent(true);
    window.setTitleHidden(true);
    window.setMovableByBackground(true);
}

void bringToFront(Window& window)
{
    app().activate(true);
    window.makeKeyAndOrderFront();
}

} // namespace

std::shared_ptr<AppDelegate> AppDelegate::create(std::shared_ptr<LaunchServices> services)
{
    VELN_ASSERT_MAIN();
    std::shared_ptr<AppDelegate> delegate(new AppDelegate(std::move(services)));
    return delegate;
}

AppDelegate::AppDelegate(std::shared_ptr<LaunchServices> services)
    : m_services(std::move(services))
{
    m_services->createCoordinator();
}

void AppDelegate::applicationDidFinishLaunching()
{
    VELN_ASSERT_MAIN();
    const bool modeRuns = LaunchModes::dispatch(m_services->launchModeBodies(),
                                                [](int status) { app().endProcess(status); });
    if (modeRuns)
        return;
    runNormalLaunch();
}

void AppDelegate::runNormalLaunch()
{
    m_menuBar = MenuBarController::create();
    m_menuBar->onQuit = [] { app().terminate(); };
    m_menuBar->onToggle = [](bool enabled) { SettingsStore::shared().enabled = enabled; };
    m_menuBar->onSettings = m_alive.guard([this] { showSettings(); });
    m_menuBar->onDebug = m_alive.guard([this] { showDebug(); });
    m_menuBar->onAbout = m_alive.guard([this] { showAbout(); });
    m_menuBar->onCheckUpdates = m_alive.guard([this] {
        app().activate(true);
        m_services->checkForUpdates();
    });

    m_services->startCoordinator();
    m_services->startUpdater();
    m_services->startTelemetry();
    m_services->sendUsagePing();
    m_services->requestNotificationAuthorization();
    m_services->refreshPermissions();

    const auto onboarded = Platform::current().defaults->get("onboarded");
    if (onboarded && onboarded->is_boolean() && onboarded->get<bool>()) {
        if (!m_services->accessibilityTrusted())
            m_services->requestAccessibility();
        if (!m_services->inputMonitoringGranted()) {
            m_services->requestInputMonitoring();
            m_services->refreshPermissions();
        }
        showSettings();
        if (m_services->whatsNewShouldShow())
            showWhatsNew();
    } else {
        showOnboarding();
    }

    if (Environment::isPresent("TARNO_OPEN_DEBUG"))
        showDebug();
}

bool AppDelegate::applicationShouldHandleReopen(bool)
{
    showSettings();
    return true;
}

void AppDelegate::applicationWillTerminate()
{
    // Failures of the save are the model's to ignore: termination always ends with status 0.
    m_services->saveNgramModelIfDirty();
    std::fflush(nullptr);
    app().endProcess(0);
}

void AppDelegate::showReusable(std::shared_ptr<Window> AppDelegate::*field,
                               std::shared_ptr<View> (LaunchServices::*makeView)(), const char* title,
                               bool transparentTitleBar)
{
    VELN_ASSERT_MAIN();
    if (!(this->*field)) {
        const WindowStyleMask styles = transparentTitleBar
            ? WindowStyleMask{WindowStyle::titled, WindowStyle::closable, WindowStyle::miniaturizable,
                              WindowStyle::fullSizeContentView}
            : WindowStyleMask{WindowStyle::titled, WindowStyle::closable, WindowStyle::miniaturizable,
                              WindowStyle::resizable};
        auto window = Platform::current().windows->makeWindow(((*m_services).*makeView)(), styles);
        window->setTitle(title);
        if (transparentTitleBar)
            applyBorderlessTitleBar(*window);
        window->setReleasedWhenClosed(false);
        this->*field = window;
        std::weak_ptr<Window> closing = window;
        window->onWillClose(m_alive.guard([this, field, closing] {
            // Clear only our own window: a newer one may have taken the field meanwhile.
            if ((this->*field) == closing.lock())
                (this->*field).reset();
        }));
    }
    bringToFront(*(this->*field));
}

void AppDelegate::showSettings()
{
    showReusable(&AppDelegate::m_controlWindow, &LaunchServices::makeControlPanelView, "Veln", true);
}

void AppDelegate::showDebug()
{
    showReusable(&AppDelegate::m_debugWindow, &LaunchServices::makeDebugView, "Veln Debug", false);
}

void AppDelegate::showOnboarding()
{
    VELN_ASSERT_MAIN();
    auto view = m_services->makeOnboardingView(
        m_alive.guard([this](bool shareTelemetry) { onboardingFinished(shareTelemetry); }));
    auto window = Platform::current().windows->makeWindow(
        std::move(view), {WindowStyle::titled, WindowStyle::closable, WindowStyle::fullSizeContentView});
    window->setReleasedWhenClosed(false);
    applyBorderlessTitleBar(*window);
    window->center();
    m_onboardingWindow = window;

    std::weak_ptr<Window> closing = window;
    // Closing the window in any way counts as finishing onboarding.
    // Onboarding counts as done even when the delegate is gone by the time the window closes.
    auto finish = m_alive.guard([this, closing] {
        if (m_onboardingWindow == closing.lock())
            m_onboardingWindow.reset();
        m_services->refreshPermissions();
        showSettings();
    });
    window->onWillClose([finish]() mutable {
        Platform::current().defaults->set("onboarded", true);
        finish();
    });
    bringToFront(*window);
}

void AppDelegate::onboardingFinished(bool shareTelemetry)
{
    SettingsStore::shared().shareTelemetry = shareTelemetry;
    if (shareTelemetry)
        m_services->flushTelemetry();
    Platform::current().defaults->set("askedTelemetry", true);
    if (m_onboardingWindow) {
        auto window = m_onboardingWindow;
        window->close();
    }
}

void AppDelegate::showWhatsNew()
{
    VELN_ASSERT_MAIN();
    auto view = m_services->makeWhatsNewView(m_alive.guard([this] {
        if (auto window = m_whatsNewWindow)
            window->close();
    }));
    auto window = Platform::current().windows->makeWindow(
        std::move(view), {WindowStyle::titled, WindowStyle::closable, WindowStyle::fullSizeContentView});
    window->setReleasedWhenClosed(false);
    applyBorderlessTitleBar(*window);
    window->center();
    m_whatsNewWindow = window;

    std::weak_ptr<Window> closing = window;
    // However the window closes, this version's notes count as seen.
    window->onWillClose(m_alive.guard([this, closing] {
        m_services->markWhatsNewSeen();
        if (m_whatsNewWindow == closing.lock())
            m_whatsNewWindow.reset();
    }));
    bringToFront(*window);
}

std::string AppDelegate::appVersion() const
{
    return Platform::current().bundle->infoString("CFBundleShortVersionString", "?");
}

AboutPanelOptions AppDelegate::aboutPanelOptions(const std::string& version)
{
    // The maker's home page is the root of its web service; without one there is no link to show.
    const std::optional<std::string> homePage = ServiceAddress::base();
    AboutPanelOptions options;
    options.applicationName = "Veln";
    options.applicationVersion = version;
    options.credits.runs = {
        {"Private AI predictive text for your computer.\n"
         "Ghost-text suggestions at your cursor, in any app, predicted on this computer. What you type "
         "leaves it only when you opt in to sharing prediction results or send feedback.\n\n",
         11, false, TextColor::secondaryLabel, std::nullopt},
        {"Made by the Veln team\n", 11, true, TextColor::label, std::nullopt},
    };
    if (homePage) {
        const std::string homeHost = ServiceAddress::originOf(*homePage).value_or(ServiceAddress::Origin{}).host;
        options.credits.runs.push_back({homeHost, 11, false, std::nullopt, *homePage});
    }
    options.copyright = "© 2026 The Veln team";
    return options;
}

void AppDelegate::showAbout()
{
    app().activate(true);
    app().showAboutPanel(aboutPanelOptions(appVersion()));
}

} // namespace veln
