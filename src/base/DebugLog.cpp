#include "base/DebugLog.h"

#include "base/SharedInstance.h"
#include "base/Environment.h"
#include "base/MainLoop.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <mutex>

#include <pthread.h>
#include <unistd.h>

namespace veln {

namespace {

SharedInstance<DebugLog> g_sharedDebugLog;
// 0: not read yet, 1: absent, 2: present.
std::atomic<int> g_debugTapState{0};
std::atomic<SystemLogMirror> g_systemLogMirror{nullptr};
std::mutex g_debugTapMutex;

// One write(2) of the whole mirror line. A closed or broken standard error must not end the
// program: SIGPIPE is held back for this thread during the write and a signal it raised is
// consumed, so the line is simply lost.
void writeToStandardError(std::string_view bytes)
{
    sigset_t pipeOnly;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pendingBefore;
    sigemptyset(&pendingBefore);
    sigpending(&pendingBefore);
    const bool wasPending = sigismember(&pendingBefore, SIGPIPE) == 1;

    sigset_t previousMask;
    if (pthread_sigmask(SIG_BLOCK, &pipeOnly, &previousMask) != 0)
        return;

    bool brokenPipe = false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(STDERR_FILENO, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            brokenPipe = errno == EPIPE;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (brokenPipe && !wasPending) {
        const timespec noWait{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
}

} // namespace

DebugLog& DebugLog::shared()
{
    return g_sharedDebugLog.get([] {
        return std::unique_ptr<DebugLog>(new DebugLog());
    });
}

void DebugLog::resetShared()
{
    g_sharedDebugLog.reset();
}

void DebugLog::append(std::string message)
{
    MainLoop::main().post(m_alive.guard([this, text = std::move(message)] { appendNow(text); }));
}

void DebugLog::clear()
{
    VELN_ASSERT_MAIN();
    lines = std::vector<std::string>{};
}

std::string DebugLog::joined() const
{
    std::string out;
    for (std::size_t i = 0; i < lines().size(); ++i) {
        if (i > 0)
            out.push_back('\n');
        out += lines()[i];
    }
    return out;
}

std::string DebugLog::stamp(WallTime moment)
{
    using namespace std::chrono;
    const auto sinceEpoch = floor<milliseconds>(moment).time_since_epoch();
    const auto wholeSeconds = floor<seconds>(sinceEpoch);
    const auto millis = (sinceEpoch - wholeSeconds).count();
    const std::time_t secs = static_cast<std::time_t>(wholeSeconds.count());
    std::tm local{};
    if (!localtime_r(&secs, &local))
        return "00:00:00.000";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(millis));
    return buffer;
}

void DebugLog::appendNow(std::string_view message)
{
    VELN_ASSERT_MAIN();
    std::string line = stamp(MainLoop::main().clock().wallNow());
    line += "  ";
    line += message;

    std::vector<std::string> next;
    const auto& current = lines();
    const std::size_t keep = current.size() >= cap ? cap - 1 : current.size();
    next.reserve(keep + 1);
    next.insert(next.end(), current.end() - static_cast<std::ptrdiff_t>(keep), current.end());
    next.push_back(std::move(line));
    lines = std::move(next);
}

void logLine(std::string_view line)
{
    // Without a main loop (a bare unit test) there is nowhere to stamp the line; the mirrors below
    // still work.
    if (MainLoop* loop = MainLoop::installed()) {
        loop->post([text = std::string(line)] { DebugLog::shared().appendNow(text); });
    }
    if (!tarnoDebugEnabled())
        return;
    if (SystemLogMirror mirror = g_systemLogMirror.load(std::memory_order_acquire))
        mirror(line);
    std::string mirror;
    mirror.reserve(line.size() + 8);
    mirror += "TARNO: ";
    mirror += line;
    mirror += '\n';
    writeToStandardError(mirror);
}

bool tarnoDebugEnabled()
{
    int state = g_debugTapState.load(std::memory_order_acquire);
    if (state != 0)
        return state == 2;
    std::lock_guard lock(g_debugTapMutex);
    state = g_debugTapState.load(std::memory_order_relaxed);
    if (state == 0) {
        state = Environment::isPresent("TARNO_DEBUG_TAP") ? 2 : 1;
        g_debugTapState.store(state, std::memory_order_release);
    }
    return state == 2;
}

void resetTarnoDebugEnabled()
{
    std::lock_guard lock(g_debugTapMutex);
    g_debugTapState.store(0, std::memory_order_release);
}

void setSystemLogMirror(SystemLogMirror mirror)
{
    g_systemLogMirror.store(mirror, std::memory_order_release);
}

} // namespace veln
