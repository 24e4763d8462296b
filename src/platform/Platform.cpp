#include "platform/Platform.h"

#include "base/DebugLog.h"
#include "platform/SystemLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace veln {

namespace {
// Worker threads (the diagnostic mirror, HTTP completions) read the installed bundle while tests
// swap it on main: every read takes its own reference under the lock.
std::mutex g_platformMutex;
std::shared_ptr<Platform> g_platform;

void mirrorToSystemLog(std::string_view line)
{
    tarnoLog(LogLevel::info, line, LogPrivacy::privateText);
}
} // namespace

Platform& Platform::current()
{
    std::lock_guard lock(g_platformMutex);
    if (!g_platform) {
        std::fputs("veln: no platform installed\n", stderr);
        std::abort();
    }
    return *g_platform;
}

void Platform::install(std::shared_ptr<Platform> platform)
{
    std::shared_ptr<Platform> previous;
    {
        std::lock_guard lock(g_platformMutex);
        previous = std::exchange(g_platform, std::move(platform));
        setSystemLogMirror(g_platform ? &mirrorToSystemLog : nullptr);
    }
    // The previous bundle dies outside the lock: its facilities may log while they shut down.
    previous.reset();
}

std::shared_ptr<Platform> Platform::installed()
{
    std::lock_guard lock(g_platformMutex);
    return g_platform;
}

void tarnoLog(LogLevel level, std::string_view message, LogPrivacy privacy)
{
    auto platform = Platform::installed();
    if (!platform || !platform->systemLog)
        return;
    platform->systemLog->write("app.tarno", "input", level, message, privacy);
}

ScopedPlatform::ScopedPlatform(std::shared_ptr<Platform> platform)
    : m_previous(Platform::installed())
{
    Platform::install(std::move(platform));
}

ScopedPlatform::~ScopedPlatform()
{
    Platform::install(std::move(m_previous));
}

} // namespace veln
