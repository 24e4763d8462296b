#include "app/StandardLaunchServices.h"

#include "app/ServiceAddress.h"
#include "base/DebugLog.h"
#include "app/DonateWindow.h"
#include "app/Feedback.h"
#include "state/NotificationManager.h"
#include "state/RuntimeStatus.h"
#include "app/Telemetry.h"
#include "app/Updater.h"
#include "app/UsagePing.h"
#include "coordinator/GhostDiag.h"
#include "coordinator/PredictionHistory.h"
#include "platform/Platform.h"
#include "platform/Accessibility.h"
#include "platform/AppBundle.h"
#include "platform/DefaultsStore.h"
#include "platform/EventSystem.h"
#include "ui/debug/DebugView.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/panel/ControlPanelView.h"
#include "ui/whatsnew/ReleaseNotes.h"
#include "ui/whatsnew/WhatsNew.h"
#include "ui/whatsnew/WhatsNewView.h"

namespace veln {

namespace {

// The history records as telemetry reads them.
std::vector<TelemetryRecord> historyRecords()
{
    std::vector<TelemetryRecord> out;
    for (const auto& record : PredictionHistory::shared().records())
        out.push_back({record.id, record.time, record.app, record.left, record.suggestion, record.outcome, record.source});
    return out;
}

} // namespace

StandardLaunchServices::StandardLaunchServices(Hooks hooks)
    : m_hooks(std::move(hooks))
{
    Telemetry::setRecordSource(historyRecords);
    Feedback::setPlacementSummarySource([] { return GhostDiag::shared().summary(); });
}

std::map<std::string, LaunchModeBody> StandardLaunchServices::launchModeBodies()
{
    return LaunchModes::builtBodies();
}

void StandardLaunchServices::createCoordinator()
{
    m_coordinator = m_hooks.makeCoordinator ? m_hooks.makeCoordinator() : std::make_unique<AppCoordinator>();
}

void StandardLaunchServices::startCoordinator()
{
    if (m_coordinator)
        m_coordinator->start();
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
        RuntimeStatus::shared().refreshPermissions();
}

bool StandardLaunchServices::accessibilityTrusted()
{
    if (m_hooks.accessibilityTrusted)
        return m_hooks.accessibilityTrusted();
    const auto& accessibility = Platform::current().accessibility;
    return accessibility && accessibility->isProcessTrusted();
}

void StandardLaunchServices::requestAccessibility()
{
    if (m_hooks.requestAccessibility)
        m_hooks.requestAccessibility();
    else
        RuntimeStatus::shared().requestAccessibility();
}

// The launch asks for listen access by the flag it has just refreshed, not by a new query.
bool StandardLaunchServices::inputMonitoringGranted()
{
    if (m_hooks.inputMonitoringGranted)
        return m_hooks.inputMonitoringGranted();
    return RuntimeStatus::shared().inputMonitoringGranted();
}

void StandardLaunchServices::requestInputMonitoring()
{
    if (m_hooks.requestInputMonitoring) {
        m_hooks.requestInputMonitoring();
        return;
    }
    // The answer comes later, through the refresh that follows and the windows' timers.
    if (const auto& events = Platform::current().events)
        events->requestListenAccess();
}

bool StandardLaunchServices::whatsNewShouldShow()
{
    return WhatsNew::shouldShow();
}

void StandardLaunchServices::markWhatsNewSeen()
{
    WhatsNew::markSeen();
}

void StandardLaunchServices::saveNgramModelIfDirty()
{
    // Without the model's hook there is no n-gram model, so there are no unsaved changes.
    if (m_hooks.saveNgramModelIfDirty)
        m_hooks.saveNgramModelIfDirty();
}

std::shared_ptr<View> StandardLaunchServices::makeControlPanelView()
{
    ui::FeedbackServices feedback;
    feedback.showSupport = [] { DonateWindow::shared().show(); };
    feedback.deleteSharedData = [](ui::FeedbackServices::Completion done) {
        Telemetry::shared().deleteSharedData(std::move(done));
    };
    feedback.submitFeedback = [](const std::string& text, FeedbackKind kind, ui::FeedbackServices::Completion done) {
        Feedback::submit(text, kind, std::move(done));
    };
    feedback.serviceAddressSet = ServiceAddress::base().has_value();
    return ui::ControlPanelView::make(std::move(feedback));
}

std::shared_ptr<View> StandardLaunchServices::makeDebugView()
{
    return ui::DebugView::make();
}

std::shared_ptr<View> StandardLaunchServices::makeOnboardingView(std::function<void(bool)> onFinish)
{
    return ui::OnboardingView(std::move(onFinish), ServiceAddress::base().has_value()).host();
}

std::shared_ptr<View> StandardLaunchServices::makeWhatsNewView(std::function<void()> onDismiss)
{
    return WhatsNewView(ReleaseNotes::current(), std::move(onDismiss)).host();
}

} // namespace veln
