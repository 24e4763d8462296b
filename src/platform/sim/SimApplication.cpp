#include "platform/sim/SimApplication.h"

#include "base/MainLoop.h"
#include "platform/sim/AboutPanelView.h"

#include <cstdio>

namespace veln::sim {

SimApplication::SimApplication(std::shared_ptr<WindowSystem> windows, ProcessExit exitProcess)
    : m_windows(std::move(windows))
    , m_exitProcess(std::move(exitProcess))
{
}

int SimApplication::run()
{
    MainLoop& loop = MainLoop::main();
    loop.post([this] { finishLaunching(); });
    return loop.run();
}

void SimApplication::finishLaunching()
{
    if (m_delegate)
        m_delegate->applicationDidFinishLaunching();
}

void SimApplication::activate(bool ignoringOtherApps)
{
    ++m_activations;
    m_lastIgnoring = ignoringOtherApps;
}

void SimApplication::showAboutPanel(const AboutPanelOptions& options)
{
    m_about = options;
    ++m_aboutCount;
    if (!m_windows)
        return;
    // One panel: shown again, it comes to the front; closed, the next showing makes it anew.
    if (!m_aboutWindow || !m_aboutWindow->isVisible()) {
        m_aboutWindow = m_windows->makeWindow(std::make_shared<AboutPanelView>(options),
                                              {WindowStyle::titled, WindowStyle::closable});
        m_aboutWindow->center();
    }
    m_aboutWindow->makeKeyAndOrderFront();
}

void SimApplication::terminate()
{
    // A second request (quit chosen twice, a signal during the handler) changes nothing.
    if (m_terminating || m_exitStatus)
        return;
    m_terminating = true;
    if (m_delegate)
        m_delegate->applicationWillTerminate();
    if (!m_exitStatus)
        endProcess(0);
}

void SimApplication::reopen()
{
    const bool hasVisible = m_windows && !m_windows->visibleWindows().empty();
    if (m_delegate)
        m_delegate->applicationShouldHandleReopen(hasVisible);
}

void SimApplication::lastWindowClosed()
{
    if (m_delegate && m_delegate->applicationShouldTerminateAfterLastWindowClosed())
        terminate();
}

void SimApplication::endProcess(int status)
{
    std::fflush(nullptr);
    if (m_exitProcess)
        m_exitProcess(status);
    if (m_exitStatus)
        return;
    m_exitStatus = status;
    if (MainLoop* loop = MainLoop::installed())
        loop->quit(status);
}

} // namespace veln::sim
