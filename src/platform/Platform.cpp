#include "platform/Platform.h"

#include "platform/linux/JsonFileDefaultsStore.h"
#include "platform/linux/ProcSystemInfo.h"
#include "platform/linux/SyslogSystemLog.h"
#include "platform/sim/CapturedSystemLog.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/MemoryDefaultsStore.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/SimulatedSystemInfo.h"

#include <cstdio>
#include <cstdlib>

namespace veln {

namespace {
std::shared_ptr<Platform> g_platform;

void attachSimulatedDesktop(Platform& platform)
{
    auto desktop = sim::Desktop::create();
    platform.accessibility = desktop->accessibility();
    platform.events = desktop->events();
    platform.workspace = desktop;
    platform.pasteboard = desktop->pasteboard();
    platform.screens = desktop;
    platform.fonts = desktop->fonts();
    platform.simDesktop = desktop;
}
} // namespace

Platform& Platform::current()
{
    if (!g_platform) {
        std::fputs("veln: no platform installed\n", stderr);
        std::abort();
    }
    return *g_platform;
}

void Platform::install(std::shared_ptr<Platform> platform)
{
    g_platform = std::move(platform);
}

std::shared_ptr<Platform> Platform::installed()
{
    return g_platform;
}

std::shared_ptr<Platform> Platform::makeSimulated()
{
    auto platform = std::make_shared<Platform>();
    platform->defaults = std::make_shared<sim::MemoryDefaultsStore>();
    platform->systemLog = std::make_shared<sim::CapturedSystemLog>();
    attachSimulatedDesktop(*platform);
    platform->systemInfo = std::make_shared<sim::SimulatedSystemInfo>();
    return platform;
}

std::shared_ptr<Platform> Platform::makeLinux(const std::filesystem::path& defaultsFile)
{
    auto platform = std::make_shared<Platform>();
    platform->defaults = std::make_shared<linux_platform::JsonFileDefaultsStore>(defaultsFile);
    platform->systemLog = std::make_shared<linux_platform::SyslogSystemLog>();
    platform->systemInfo = std::make_shared<linux_platform::ProcSystemInfo>();
    // Linux has no accessibility API, event taps or other applications to read: the desktop
    // facilities are the simulated ones, which the demo front end drives.
    attachSimulatedDesktop(*platform);
    return platform;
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
