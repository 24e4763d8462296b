// The simulated platform: every facility in memory, with the simulated desktop behind them kept
// where tests, scenarios and the demo front end reach it. attachDesktop() gives a platform built
// elsewhere (the real Linux facilities) the simulated desktop and its application object.
// Main thread.
#pragma once

#include "platform/Platform.h"
#include "platform/sim/SimApplication.h"

#include <memory>

namespace veln::sim {

class Desktop;

struct SimPlatform : Platform {
    // The world behind accessibility, events, workspace, pasteboard, screens and fonts.
    std::shared_ptr<Desktop> desktop;

    // Every facility simulated in memory (the base tests start here). Image and document
    // formats are not simulated: a test that reads files adds the real readers
    // (linux_platform::addFileFormats).
    static std::shared_ptr<SimPlatform> make();
    // The installed platform as the simulated one; aborts when another kind is installed.
    static SimPlatform& current();
};

// Fills the desktop facilities of `platform` (accessibility, events, workspace, pasteboard,
// screens, fonts, windows, status bar, notifications, updates, bundle, application) from a new
// simulated desktop and answers it. `exitProcess`, when given, really ends the process once the
// application ends. Needs platform.systemLog.
std::shared_ptr<Desktop> attachDesktop(Platform& platform, SimApplication::ProcessExit exitProcess = {});

} // namespace veln::sim
