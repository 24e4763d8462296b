// The simulated application object. It keeps what a test wants to see (policy, activations, the
// About panel shown, the exit status) and never ends the real process: endProcess() records the
// status and stops the main loop. Main thread.
#pragma once

#include "platform/Application.h"
#include "platform/WindowSystem.h"

#include <memory>
#include <optional>

namespace veln::sim {

class SimApplication : public Application {
public:
    explicit SimApplication(std::shared_ptr<WindowSystem> windows);

    void setActivationPolicy(ActivationPolicy policy) override { m_policy = policy; }
    ActivationPolicy activationPolicy() const override { return m_policy; }
    void setDelegate(ApplicationDelegate* delegate) override { m_delegate = delegate; }

    int run() override;
    void activate(bool ignoringOtherApps) override;
    void showAboutPanel(const AboutPanelOptions& options) override;
    void terminate() override;
    void reopen() override;
    void lastWindowClosed() override;
    void endProcess(int status) override;

    // Tells the delegate that launching finished, without running the loop (tests).
    void finishLaunching();

    int activationCount() const { return m_activations; }
    bool lastActivationIgnoredOtherApps() const { return m_lastIgnoring; }
    const std::optional<AboutPanelOptions>& aboutPanel() const { return m_about; }
    int aboutPanelCount() const { return m_aboutCount; }
    // The status the process ended with, or nothing while it runs.
    std::optional<int> exitStatus() const { return m_exitStatus; }

private:
    std::shared_ptr<WindowSystem> m_windows;
    ApplicationDelegate* m_delegate = nullptr;
    ActivationPolicy m_policy = ActivationPolicy::prohibited;
    int m_activations = 0;
    bool m_lastIgnoring = false;
    std::optional<AboutPanelOptions> m_about;
    int m_aboutCount = 0;
    bool m_terminating = false;
    std::optional<int> m_exitStatus;
};

} // namespace veln::sim
