#include "platform/linux/TerminationSignals.h"

#include "base/MainLoop.h"
#include "base/QuitRequest.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace veln::linux_platform {

namespace {

std::atomic<int> g_writeEnd{-1};

// Byte written by the destructor to stop the watcher; signals write their own number.
constexpr unsigned char kStop = 0;

extern "C" void onTerminationSignal(int signal)
{
    const int saved = errno;
    const int fd = g_writeEnd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        [[maybe_unused]] auto written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void installHandler(int signal, void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : m_onSignal(std::move(onSignal))
{
    if (::pipe2(m_pipe, O_CLOEXEC) != 0)
        return;
    g_writeEnd.store(m_pipe[1]);
    m_watcher = std::thread([this] { watch(); });
    installHandler(SIGTERM, onTerminationSignal);
    installHandler(SIGINT, onTerminationSignal);
    m_active = true;
}

TerminationSignals::~TerminationSignals()
{
    if (m_pipe[0] < 0)
        return;
    installHandler(SIGTERM, SIG_DFL);
    installHandler(SIGINT, SIG_DFL);
    g_writeEnd.store(-1);
    const unsigned char stop = kStop;
    [[maybe_unused]] auto written = ::write(m_pipe[1], &stop, 1);
    if (m_watcher.joinable())
        m_watcher.join();
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TerminationSignals::watch()
{
    for (;;) {
        unsigned char byte = 0;
        const auto n = ::read(m_pipe[0], &byte, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || byte == kStop)
            return;
        // Heard at once by work that holds main before the loop runs the request.
        QuitRequest::note();
        if (MainLoop* loop = MainLoop::installed())
            loop->post(m_onSignal);
    }
}

} // namespace veln::linux_platform
