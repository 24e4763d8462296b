#include "platform/sim/SimPlatform.h"

#include "platform/sim/CapturedSystemLog.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/MemoryAppBundle.h"
#include "platform/sim/MemoryDefaultsStore.h"
#include "platform/sim/MemoryPasteboard.h"
#include "platform/sim/ScriptedHttpClient.h"
#include "platform/sim/ScriptedProcessRunner.h"
#include "platform/sim/ScriptedTextRecognizer.h"
#include "platform/sim/SimScreenCapture.h"
#include "platform/sim/SimEventSystem.h"
#include "platform/sim/SimNotificationCenter.h"
#include "platform/sim/SimStatusBar.h"
#include "platform/sim/SimUpdateFramework.h"
#include "platform/sim/SimWindowSystem.h"
#include "platform/sim/SimulatedLoginItems.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "platform/sim/WordListSpellChecker.h"

#include <cstdio>
#include <cstdlib>

namespace veln::sim {

std::shared_ptr<Desktop> attachDesktop(Platform& platform, SimApplication::ProcessExit exitProcess)
{
    auto desktop = Desktop::create();
    platform.accessibility = desktop->accessibility();
    platform.events = desktop->events();
    platform.workspace = desktop;
    platform.pasteboard = desktop->pasteboard();
    platform.screens = desktop;
    platform.fonts = desktop->fonts();
    platform.screenCapture = desktop->screenCapture();

    auto windows = std::make_shared<SimWindowSystem>();
    windows->attachDesktop(desktop, OwnApplication{"app.tarno.Tarno", "Veln"});
    platform.windows = windows;
    platform.application = std::make_shared<SimApplication>(windows, std::move(exitProcess));
    windows->setLastWindowClosedHandler([app = std::weak_ptr<Application>(platform.application)] {
        if (auto a = app.lock())
            a->lastWindowClosed();
    });
    platform.statusBar = std::make_shared<SimStatusBar>();
    platform.notifications = std::make_shared<SimNotificationCenter>();
    auto bundle = std::make_shared<MemoryAppBundle>();
    bundle->setInfo("CFBundleShortVersionString", VELN_VERSION);
    bundle->setInfo("CFBundleVersion", VELN_VERSION);
    platform.bundle = bundle;
    platform.updates = std::make_shared<SimUpdateFramework>(platform.systemLog, windows, bundle);
    return desktop;
}

std::shared_ptr<SimPlatform> SimPlatform::make()
{
    auto platform = std::make_shared<SimPlatform>();
    platform->defaults = std::make_shared<MemoryDefaultsStore>();
    platform->systemLog = std::make_shared<CapturedSystemLog>();
    platform->systemInfo = std::make_shared<SimulatedSystemInfo>();
    platform->spellChecker = std::make_shared<WordListSpellChecker>();
    platform->http = std::make_shared<ScriptedHttpClient>();
    platform->processes = std::make_shared<ScriptedProcessRunner>();
    platform->loginItems = std::make_shared<SimulatedLoginItems>();
    platform->textRecognizer = std::make_shared<ScriptedTextRecognizer>();
    platform->desktop = attachDesktop(*platform);
    return platform;
}

SimPlatform& SimPlatform::current()
{
    auto* simulated = dynamic_cast<SimPlatform*>(&Platform::current());
    if (!simulated) {
        std::fputs("veln: the installed platform is not the simulated one\n", stderr);
        std::abort();
    }
    return *simulated;
}

} // namespace veln::sim
