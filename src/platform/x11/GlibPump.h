// Runs the GLib default main context (where the accessibility bus delivers its events) on the
// main loop. A watcher thread waits on the context's file descriptors and posts one dispatch per
// wake-up to main; GLib sources themselves only ever run on main. Made and destroyed on main.
#pragma once

#include "base/AliveToken.h"
#include "base/MainLoop.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>

namespace veln::x11 {

class GlibPump {
public:
    GlibPump();
    ~GlibPump();
    GlibPump(const GlibPump&) = delete;
    GlibPump& operator=(const GlibPump&) = delete;

    // Dispatches what is ready now and waits again. Calls that read from the bus leave messages
    // queued inside the connection, where no descriptor shows them: callers kick after them.
    void kick();

private:
    void dispatchAndRearm();
    void watch();

    MainLoop::Poster m_main;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Handed from main to the watcher: what to wait on and for how long (-1: no limit).
    std::vector<pollfd> m_fds;
    int m_timeoutMs = -1;
    bool m_armed = false;
    bool m_stopping = false;
    bool m_dispatchQueued = false;
    int m_wake = -1; // eventfd: main interrupts a wait when it re-arms or stops
    bool m_owner = false; // main owns the GLib context while the pump runs
    std::thread m_watcher;
    AliveToken m_alive; // last member: it dies first
};

} // namespace veln::x11
