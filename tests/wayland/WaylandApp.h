// The whole application in the tests' Wayland session with the deterministic test model: the launch
// `veln` makes there (application delegate, launch services, coordinator, stores in a private data
// folder) on the session's desktop (the accessibility bus, the IBus engine with "veln" the input
// source), its page windows the simulated ones. The main loop runs on the real clock; every wait is
// bounded. One per test, made and used on the test's thread (the application's main thread).
#pragma once

#include "base/Environment.h"
#include "base/MainLoop.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veln {
class AppCoordinator;
class AppDelegate;
class Platform;
class StandardLaunchServices;
namespace sim {
class SimWindowSystem;
}
} // namespace veln

namespace veln::test {

class WestonSession;

class WaylandApp {
public:
    // Launched on `session` with its key handling made and its model ready; null with the reason in
    // `failure` otherwise.
    static std::unique_ptr<WaylandApp> launch(WestonSession& session, std::string& failure);
    ~WaylandApp();
    WaylandApp(const WaylandApp&) = delete;
    WaylandApp& operator=(const WaylandApp&) = delete;

    AppCoordinator& coordinator();
    Platform& platform() { return *m_platform; }
    // The suggestion the application shows now (empty for none).
    std::string suggestion();
    // Whether a page window shows a ghost: on Wayland the ghost belongs in the field's preedit.
    bool pageShowsAGhost() const;
    // The focused element's text on the accessibility bus, as the application reads it.
    std::string focusedText();
    // Whether the focused element is a password input, as the accessibility bus tells.
    bool focusedIsSecure();
    // The application in front as the workspace has it, and every window on the accessibility bus
    // with its process and whether it is active: what a failed case reports.
    std::string windowsOnTheBus();

    // Runs the application until `done` holds; false after `timeout`.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    WaylandApp() = default;
    bool start(WestonSession& session, std::string& failure);

    std::string m_dataFolder;
    std::optional<Environment::Override> m_environment;
    MainLoop m_loop;
    MainLoop* m_previousLoop = nullptr;
    bool m_installed = false;
    std::shared_ptr<Platform> m_platform;
    std::shared_ptr<sim::SimWindowSystem> m_pageWindows;
    std::shared_ptr<StandardLaunchServices> m_services;
    std::shared_ptr<AppDelegate> m_delegate;
};

} // namespace veln::test
