// Turns SIGTERM and SIGINT into a call on the main loop. The signal handler only writes one byte
// to a pipe (async-signal-safe); a watcher thread reads it and posts `onSignal` to main, so the
// program ends through its ordinary terminate path. One instance per process, made by main().
#pragma once

#include <functional>
#include <thread>

namespace veln::linux_platform {

class TerminationSignals {
public:
    // Installs the handlers and starts the watcher; `onSignal` runs on the main loop.
    explicit TerminationSignals(std::function<void()> onSignal);
    // Restores the default handlers and stops the watcher.
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    bool isActive() const { return m_active; }

private:
    void watch();

    std::function<void()> m_onSignal;
    int m_pipe[2] = {-1, -1};
    bool m_active = false;
    std::thread m_watcher;
};

} // namespace veln::linux_platform
