// The launch services of the running program: the real updater, telemetry, ping, notices,
// release-notes bookkeeping and the permission flags of the runtime status. Making it connects
// telemetry to the prediction history and feedback to the placement diagnostics. Parts that live
// elsewhere come in through hooks: the coordinator and the n-gram model's save; an empty hook means
// the part is not in this build, and the launch says so in the diagnostic log. The four windows
// host empty views of their final sizes until their views exist. Main thread.
#pragma once

#include "app/LaunchServices.h"

#include <functional>

namespace veln {

class StandardLaunchServices : public LaunchServices {
public:
    // Hooks for parts built later. An empty hook means the part does not exist in this build.
    struct Hooks {
        std::function<void()> createCoordinator;
        std::function<void()> startCoordinator;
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

private:
    Hooks m_hooks;
};

} // namespace veln
