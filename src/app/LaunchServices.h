// Everything the application delegate calls outside itself during launch, window handling and
// termination, behind one interface: the standard implementation calls the real services, tests
// record the order, and the parts that do not exist yet (coordinator, n-gram model, window views,
// release notes) plug in here. Main thread.
#pragma once

#include "devtools/LaunchModes.h"
#include "platform/View.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace veln {

class LaunchServices {
public:
    virtual ~LaunchServices() = default;

    // Developer modes this build can run, by switch name.
    virtual std::map<std::string, LaunchModeBody> launchModeBodies() = 0;

    // The coordinator: made by the delegate's initialiser, started only by the normal launch.
    virtual void createCoordinator() = 0;
    virtual void startCoordinator() = 0;

    virtual void startUpdater() = 0;
    virtual void checkForUpdates() = 0;
    virtual void startTelemetry() = 0;
    virtual void flushTelemetry() = 0;
    virtual void sendUsagePing() = 0;
    virtual void requestNotificationAuthorization() = 0;

    // Re-reads both permission flags into the runtime status.
    virtual void refreshPermissions() = 0;
    virtual bool accessibilityTrusted() = 0;
    // Shows the system's trust prompt, then refreshes both flags.
    virtual void requestAccessibility() = 0;
    virtual bool inputMonitoringGranted() = 0;
    // Asks the system for listen-event access.
    virtual void requestInputMonitoring() = 0;

    virtual bool whatsNewShouldShow() = 0;
    virtual void markWhatsNewSeen() = 0;

    // Termination: prunes and saves the n-gram model only when it has unsaved changes.
    virtual void saveNgramModelIfDirty() = 0;

    // The views the four windows host.
    virtual std::shared_ptr<View> makeControlPanelView() = 0;
    virtual std::shared_ptr<View> makeDebugView() = 0;
    virtual std::shared_ptr<View> makeOnboardingView(std::function<void(bool shareTelemetry)> onFinish) = 0;
    virtual std::shared_ptr<View> makeWhatsNewView(std::function<void()> onDismiss) = 0;
};

} // namespace veln
