// The simulated application object. It keeps what a test wants to see (policy, activations, the
// About panel shown, the beeps, the exit status). endProcess() records the status and stops the
// main loop, unless the process that hosts it asked to really end (the program on a simulated
// desktop).
// Main thread.
#pragma once

#include "platform/Application.h"
#include "platform/WindowSystem.h"

#include <functional>
#include <memory>
#include <optional>

namespace veln::sim {

class SimApplication : public Application {
public:
    // Ends the real process with a status; never returns.
    using ProcessExit = std::function<void(int status)>;

    explicit SimApplication(std::shared_ptr<WindowSystem> windows, ProcessExit exitProcess = {});

    void setActivationPolicy(ActivationPolicy policy) override { m_policy = policy; }
    ActivationPolicy activationPolicy() const override { return m_policy; }
    void setDelegate(ApplicationDelegate* delegate) override { m_delegate = delegate; }

    int run() override;
    void activate(bool ignoringOtherApps) override;
    void showAboutPanel(const AboutPanelOptions& options) override;
    void beep() override { ++m_beeps; }
    void terminate() override;
    void reopen() override;
    void lastWindowClosed() override;
    void endProcess(int status) override;

    // Tells the delegate that launching finished, without running the loop (tests).
    void finishLaunching();

    int activationCount() const { return m_activations; }
    bool lastActivationIgnoredOtherApps() const { return m_lastIgnoring; }
    const std::optional<AboutPanelOptions>& aboutPanel() const { return m_about; }
    // The window the About panel was last shown in, while the application keeps it.
    const std::shared_ptr<Window>& aboutWindow() const { return m_aboutWindow; }
    int aboutPanelCount() const { return m_aboutCount; }
    int beepCount() const { return m_beeps; }
    // The status the process ended with, or nothing while it runs.
    std::optional<int> exitStatus() const { return m_exitStatus; }

private:
    std::shared_ptr<WindowSystem> m_windows;
    ProcessExit m_exitProcess;
    ApplicationDelegate* m_delegate = nullptr;
    ActivationPolicy m_policy = ActivationPolicy::prohibited;
    int m_activations = 0;
    bool m_lastIgnoring = false;
    std::optional<AboutPanelOptions> m_about;
    std::shared_ptr<Window> m_aboutWindow;
    int m_aboutCount = 0;
    int m_beeps = 0;
    bool m_terminating = false;
    std::optional<int> m_exitStatus;
};

} // namespace veln::sim
