#include "platform/x11/GlibPump.h"

#include <glib.h>

#include <sys/eventfd.h>
#include <unistd.h>

namespace veln::x11 {

namespace {
// Sources that stay ready (a connection with queued messages) get this many dispatches per turn
// before the rest of the main loop runs again.
constexpr int maxDispatchesPerTurn = 64;
} // namespace

GlibPump::GlibPump()
    : m_main(MainLoop::main().poster())
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // GLib wakes a context's poll for a source attached from another thread (a D-Bus reply, an
    // idle callback) only while some thread owns the context: main owns it for the pump's life.
    m_owner = g_main_context_acquire(g_main_context_default());
    m_watcher = std::thread([this] { watch(); });
    dispatchAndRearm();
}

GlibPump::~GlibPump()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
    }
    m_changed.notify_all();
    m_watcher.join();
    ::close(m_wake);
    if (m_owner)
        g_main_context_release(g_main_context_default());
}

void GlibPump::kick()
{
    VELN_ASSERT_MAIN();
    {
        std::lock_guard lock(m_mutex);
        if (m_dispatchQueued)
            return;
        m_dispatchQueued = true;
    }
    MainLoop::main().post(m_alive.guard([this] { dispatchAndRearm(); }));
}

void GlibPump::dispatchAndRearm()
{
    {
        std::lock_guard lock(m_mutex);
        m_dispatchQueued = false;
    }
    GMainContext* context = g_main_context_default();
    if (!g_main_context_acquire(context))
        return; // another thread runs the context (a GLib main loop of its own): it dispatches
    for (int i = 0; i < maxDispatchesPerTurn && g_main_context_iteration(context, FALSE); ++i) {
    }

    gint priority = 0;
    g_main_context_prepare(context, &priority);
    std::vector<GPollFD> fds(8);
    gint timeout = -1;
    gint count = 0;
    while ((count = g_main_context_query(context, priority, &timeout, fds.data(), static_cast<gint>(fds.size())))
           > static_cast<gint>(fds.size()))
        fds.resize(static_cast<std::size_t>(count));
    fds.resize(static_cast<std::size_t>(count));
    // Close the turn without waiting; a source that became ready meanwhile runs now and the
    // watcher comes straight back.
    if (g_main_context_check(context, priority, fds.data(), count)) {
        g_main_context_dispatch(context);
        timeout = 0;
    }
    g_main_context_release(context);

    std::vector<pollfd> watched;
    watched.reserve(fds.size());
    for (const GPollFD& f : fds)
        watched.push_back(pollfd{f.fd, static_cast<short>(f.events), 0});
    {
        std::lock_guard lock(m_mutex);
        m_fds = std::move(watched);
        m_timeoutMs = timeout;
        m_armed = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
    }
    m_changed.notify_all();
}

void GlibPump::watch()
{
    std::vector<pollfd> fds;
    int timeout = -1;
    bool haveSet = false;
    while (true) {
        {
            std::unique_lock lock(m_mutex);
            if (!haveSet)
                m_changed.wait(lock, [this] { return m_armed || m_stopping; });
            if (m_stopping)
                return;
            if (m_armed) {
                fds = m_fds;
                timeout = m_timeoutMs;
                m_armed = false;
                // The wake-up that announced this set is consumed with it (writes happen under
                // the lock).
                std::uint64_t count = 0;
                [[maybe_unused]] auto got = ::read(m_wake, &count, sizeof count);
            }
            haveSet = true;
        }
        fds.push_back(pollfd{m_wake, POLLIN, 0});
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        const bool woken = fds.back().revents & POLLIN;
        fds.pop_back();
        if (woken && ready == 1)
            continue; // a new set or the stop: looked at above
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            return;
        // From here until main re-arms, nothing is watched: the dispatch brings a fresh set.
        haveSet = false;
        if (m_dispatchQueued)
            continue;
        m_dispatchQueued = true;
        m_main.post(m_alive.guard([this] { dispatchAndRearm(); }));
    }
}

} // namespace veln::x11
