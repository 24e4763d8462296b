// The launch services of the running program: the real updater, telemetry, ping, notices,
// release-notes bookkeeping and the permission flags of the runtime status. Making it connects
// telemetry to the prediction history and feedback to the placement diagnostics. It makes and owns
// the coordinator (a hook may make it with other engines) and calls the n-gram model's save
// through a hook. It builds the views of the four windows.
// Main thread.
#pragma once

#include "app/LaunchServices.h"
#include "coordinator/AppCoordinator.h"

#include <functional>
#include <memory>

namespace veln {

class StandardLaunchServices : public LaunchServices {
public:
    // Hooks for parts built later. An empty hook means the part does not exist in this build.
    struct Hooks {
        // Makes the coordinator (tests and the scenario driver give it scripted engines); empty:
        // the real one. A hook that answers null leaves the launch without one.
        std::function<std::unique_ptr<AppCoordinator>()> makeCoordinator;
        std::function<void()> saveNgramModelIfDirty;
        // The permission hooks replace the platform's answers (the runtime status and the installed
        // platform's accessibility and event system) when set.
        // Re-reads both permission flags into the runtime status.
        std::function<void()> refreshPermissions;
        std::function<bool()> accessibilityTrusted;
        // The system's trust prompt, then a refresh of both flags.
        std::function<void()> requestAccessibility;
        std::function<bool()> inputMonitoringGranted;
        std::function<void()> requestInputMonitoring;
    };

    explicit StandardLaunchServices(Hooks hooks = {});

    std::map<std::string, LaunchModeBody> launchModeBodies() override;
    void createCoordinator() override;
    void startCoordinator() override;
    void startUpdater() override;
    void checkForUpdates() override;
    void startTelemetry() override;
    void flushTelemetry() override;
    void sendUsagePing() override;
    void requestNotificationAuthorization() override;
    void refreshPermissions() override;
    bool accessibilityTrusted() override;
    void requestAccessibility() override;
    bool inputMonitoringGranted() override;
    void requestInputMonitoring() override;
    bool whatsNewShouldShow() override;
    void markWhatsNewSeen() override;
    void saveNgramModelIfDirty() override;
    std::shared_ptr<View> makeControlPanelView() override;
    std::shared_ptr<View> makeDebugView() override;
    std::shared_ptr<View> makeOnboardingView(std::function<void(bool)> onFinish) override;
    std::shared_ptr<View> makeWhatsNewView(std::function<void()> onDismiss) override;

    // The coordinator made by createCoordinator(); null before it or when the hook made none.
    AppCoordinator* coordinator() const { return m_coordinator.get(); }

private:
    Hooks m_hooks;
    std::unique_ptr<AppCoordinator> m_coordinator;
};

} // namespace veln
