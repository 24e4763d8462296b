#include "app/StandardLaunchServices.h"

#include "app/DebugLog.h"
#include "app/NotificationManager.h"
#include "app/Telemetry.h"
#include "app/Updater.h"
#include "app/UsagePing.h"
#include "platform/Platform.h"

namespace veln {

namespace {

// The release-notes bookkeeping key, and the version it compares ("0" when the bundle has none).
constexpr const char* kLastSeenNotes = "lastSeenReleaseNotesVersion";

std::string notesVersion()
{
    return Platform::current().bundle->infoString("CFBundleShortVersionString", "0");
}

} // namespace

std::map<std::string, LaunchModeBody> StandardLaunchServices::launchModeBodies()
{
    return LaunchModes::builtBodies();
}

void StandardLaunchServices::createCoordinator()
{
    if (m_hooks.createCoordinator)
        m_hooks.createCoordinator();
}

void StandardLaunchServices::startCoordinator()
{
    if (m_hooks.startCoordinator)
        m_hooks.startCoordinator();
    else
        logLine("Launch: no coordinator in this build; predictions are not running");
}

void StandardLaunchServices::startUpdater()
{
    Updater::shared();
}

void StandardLaunchServices::checkForUpdates()
{
    Updater::shared().checkForUpdates();
}

void StandardLaunchServices::startTelemetry()
{
    Telemetry::shared().start();
}

void StandardLaunchServices::flushTelemetry()
{
    Telemetry::shared().flush();
}

void StandardLaunchServices::sendUsagePing()
{
    UsagePing::send();
}

void StandardLaunchServices::requestNotificationAuthorization()
{
    NotificationManager::requestAuthorization();
}

void StandardLaunchServices::refreshPermissions()
{
    if (m_hooks.refreshPermissions)
        m_hooks.refreshPermissions();
    else
        logLine("Launch: permission flags are not available in this build");
}

// Without the permission hooks nothing can be asked for, so the launch asks for nothing.
bool StandardLaunchServices::accessibilityTrusted()
{
    return !m_hooks.accessibilityTrusted || m_hooks.accessibilityTrusted();
}

void StandardLaunchServices::requestAccessibility()
{
    if (m_hooks.requestAccessibility)
        m_hooks.requestAccessibility();
}

bool StandardLaunchServices::inputMonitoringGranted()
{
    return !m_hooks.inputMonitoringGranted || m_hooks.inputMonitoringGranted();
}

void StandardLaunchServices::requestInputMonitoring()
{
    if (m_hooks.requestInputMonitoring)
        m_hooks.requestInputMonitoring();
}

bool StandardLaunchServices::whatsNewShouldShow()
{
    auto seen = Platform::current().defaults->get(kLastSeenNotes);
    return !seen || !seen->is_string() || seen->get<std::string>() != notesVersion();
}

void StandardLaunchServices::markWhatsNewSeen()
{
    Platform::current().defaults->set(kLastSeenNotes, notesVersion());
}

void StandardLaunchServices::saveNgramModelIfDirty()
{
    // Without the model's hook there is no n-gram model, so there are no unsaved changes.
    if (m_hooks.saveNgramModelIfDirty)
        m_hooks.saveNgramModelIfDirty();
}

std::shared_ptr<View> StandardLaunchServices::makeControlPanelView()
{
    return std::make_shared<EmptyView>("ControlPanelView", Size{640, 640});
}

std::shared_ptr<View> StandardLaunchServices::makeDebugView()
{
    return std::make_shared<EmptyView>("DebugView", Size{640, 860});
}

std::shared_ptr<View> StandardLaunchServices::makeOnboardingView(std::function<void(bool)>)
{
    return std::make_shared<EmptyView>("OnboardingView", Size{460, 540});
}

std::shared_ptr<View> StandardLaunchServices::makeWhatsNewView(std::function<void()>)
{
    return std::make_shared<EmptyView>("WhatsNewView", Size{420, 480});
}

} // namespace veln
