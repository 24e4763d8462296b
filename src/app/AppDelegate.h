// The application delegate: runs the developer-mode dispatch or the normal launch in its fixed
// order, owns the status-bar menu and the four windows, answers reopen and last-window questions,
// and saves what must be saved at termination. One per process, kept by main(); main thread.
#pragma once

#include "base/AliveToken.h"
#include "app/LaunchServices.h"
#include "app/MenuBarController.h"
#include "platform/Application.h"
#include "platform/Window.h"

#include <memory>
#include <string>

namespace veln {

class AppDelegate final : public ApplicationDelegate {
public:
    // Makes the delegate; the coordinator is created here, before anything of the launch.
    static std::shared_ptr<AppDelegate> create(std::shared_ptr<LaunchServices> services);

    void applicationDidFinishLaunching() override;
    // Opens or raises the control panel, whatever the windows are.
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    // Closing every window never quits.
    bool applicationShouldTerminateAfterLastWindowClosed() override { return false; }
    // Saves the n-gram model when it has unsaved changes, flushes and ends the process with 0.
    void applicationWillTerminate() override;

    void showSettings();
    void showDebug();
    void showOnboarding();
    void showWhatsNew();
    void showAbout();

    // The About panel's contents for a version text.
    static AboutPanelOptions aboutPanelOptions(const std::string& version);

    const std::shared_ptr<MenuBarController>& menuBar() const { return m_menuBar; }
    const std::shared_ptr<Window>& controlWindow() const { return m_controlWindow; }
    const std::shared_ptr<Window>& debugWindow() const { return m_debugWindow; }
    const std::shared_ptr<Window>& whatsNewWindow() const { return m_whatsNewWindow; }
    const std::shared_ptr<Window>& onboardingWindow() const { return m_onboardingWindow; }

private:
    explicit AppDelegate(std::shared_ptr<LaunchServices> services);
    void runNormalLaunch();
    void onboardingFinished(bool shareTelemetry);
    // The short version of the bundle, or "?".
    std::string appVersion() const;
    // A reusable window: built when the field is empty, then brought to the front.
    void showReusable(std::shared_ptr<Window> AppDelegate::*field, std::shared_ptr<View> (LaunchServices::*makeView)(),
                      const char* title, bool transparentTitleBar);

    std::shared_ptr<MenuBarController> m_menuBar;
    std::shared_ptr<Window> m_controlWindow;
    std::shared_ptr<Window> m_debugWindow;
    std::shared_ptr<Window> m_whatsNewWindow;
    std::shared_ptr<Window> m_onboardingWindow;
    std::shared_ptr<LaunchServices> m_services;
    // Last: menu actions and window callbacks do nothing once the delegate is gone.
    AliveToken m_alive;
};

} // namespace veln
