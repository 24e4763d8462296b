#include "platform/Platform.h"

#include "platform/linux/HunspellSpellChecker.h"
#include "base/Paths.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/DocumentTextImporter.h"
#include "platform/linux/JsonFileDefaultsStore.h"
#include "platform/linux/LeptonicaImageCodec.h"
#include "platform/linux/PopplerPdfText.h"
#include "platform/linux/PosixProcessRunner.h"
#include "platform/linux/ProcSystemInfo.h"
#include "platform/linux/ProcessApplication.h"
#include "platform/linux/SyslogSystemLog.h"
#include "platform/linux/TesseractTextRecognizer.h"
#include "platform/linux/XdgAutostartLoginItems.h"
#include "platform/sim/CapturedSystemLog.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/MemoryAppBundle.h"
#include "platform/sim/MemoryDefaultsStore.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/ScriptedHttpClient.h"
#include "platform/sim/ScriptedProcessRunner.h"
#include "platform/sim/SimApplication.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/ScriptedTextRecognizer.h"
#include "platform/sim/SimNotificationCenter.h"
#include "platform/sim/SimScreenCapture.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimUpdateFramework.h"
#include "platform/sim/SimWindowSystem.h"
#include "platform/sim/SimulatedLoginItems.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "platform/sim/WordListSpellChecker.h"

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
    platform.screenCapture = desktop->screenCapture();
}

// Image files and documents are read by the real libraries in every bundle: they touch nothing
// but the bytes they are given.
void addFileFormats(Platform& platform)
{
    platform.images = std::make_shared<linux_platform::LeptonicaImageCodec>();
    platform.pdfText = std::make_shared<linux_platform::PopplerPdfText>();
    platform.attributedText = std::make_shared<linux_platform::DocumentTextImporter>();
}

// The simulated desktop (windows, status bar, notices, updates, bundle) around an application
// object; platform.windows is set by the caller. Needs platform.systemLog.
void addDesktop(Platform& platform, std::shared_ptr<Application> application)
{
    platform.application = std::move(application);
    platform.windows->setLastWindowClosedHandler([app = std::weak_ptr<Application>(platform.application)] {
        if (auto a = app.lock())
            a->lastWindowClosed();
    });
    platform.statusBar = std::make_shared<sim::SimStatusBar>();
    platform.notifications = std::make_shared<sim::SimNotificationCenter>();
    platform.updates = std::make_shared<sim::SimUpdateFramework>(platform.systemLog);
    auto bundle = std::make_shared<sim::MemoryAppBundle>();
    bundle->setInfo("CFBundleShortVersionString", VELN_VERSION);
    bundle->setInfo("CFBundleVersion", VELN_VERSION);
    platform.bundle = bundle;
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
    platform->spellChecker = std::make_shared<sim::WordListSpellChecker>();
    platform->http = std::make_shared<sim::ScriptedHttpClient>();
    platform->processes = std::make_shared<sim::ScriptedProcessRunner>();
    platform->loginItems = std::make_shared<sim::SimulatedLoginItems>();
    platform->textRecognizer = std::make_shared<sim::ScriptedTextRecognizer>();
    addFileFormats(*platform);
    addDesktop(*platform, std::make_shared<sim::SimApplication>(platform->windows = std::make_shared<sim::SimWindowSystem>()));
    return platform;
}

std::shared_ptr<Platform> Platform::makeLinux()
{
    return makeLinux(Paths::defaultsFile());
}

std::shared_ptr<Platform> Platform::makeLinux(const std::filesystem::path& defaultsFile)
{
    auto platform = std::make_shared<Platform>();
    platform->defaults = std::make_shared<linux_platform::JsonFileDefaultsStore>(defaultsFile);
    platform->systemLog = std::make_shared<linux_platform::SyslogSystemLog>();
    platform->systemInfo = std::make_shared<linux_platform::ProcSystemInfo>();
    platform->spellChecker = linux_platform::HunspellSpellChecker::makeEnglish();
    // Linux has no accessibility API, event taps or other applications to read: the desktop
    // facilities are the simulated ones, which the demo front end drives.
    attachSimulatedDesktop(*platform);
    platform->http = std::make_shared<linux_platform::CurlHttpClient>();
    platform->processes = std::make_shared<linux_platform::PosixProcessRunner>();
    platform->loginItems = std::make_shared<linux_platform::XdgAutostartLoginItems>(
        linux_platform::XdgAutostartLoginItems::defaultFolder(),
        linux_platform::XdgAutostartLoginItems::currentExecutable());
    platform->textRecognizer = std::make_shared<linux_platform::TesseractTextRecognizer>();
    addFileFormats(*platform);
    // Linux has no desktop of this kind: the simulated one stands in, but the process really ends.
    addDesktop(*platform, std::make_shared<linux_platform::ProcessApplication>(platform->windows = std::make_shared<sim::SimWindowSystem>()));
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
