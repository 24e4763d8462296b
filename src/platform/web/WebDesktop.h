// The desktop in a browser: the simulated desktop attached to a platform, served on the loopback
// address with the stand-in editor in front. main() starts it after attaching the desktop and
// stops it before the process ends. Main thread.
#pragma once

#include "platform/Platform.h"
#include "platform/sim/Desktop.h"

#include <memory>
#include <string>
#include <string_view>

namespace veln::web {

class DesktopPage;
class DesktopServer;
class StandInEditor;

class WebDesktop {
public:
    // Serves the desktop that sim::attachDesktop() attached to `platform`; null when the
    // platform's desktop facilities are not the simulated ones or no loopback port could be bound.
    static std::unique_ptr<WebDesktop> start(Platform& platform, std::shared_ptr<sim::Desktop> desktop);
    // Stops serving (closing the page's stream first).
    ~WebDesktop();
    WebDesktop(const WebDesktop&) = delete;
    WebDesktop& operator=(const WebDesktop&) = delete;

    // The page's title, by which the browser window showing it is told apart from the others.
    static constexpr std::string_view pageTitle = "Veln \u2014 simulated desktop";

    // The address to open, with its one-time token.
    std::string url() const;
    void stop();

    DesktopPage& page() { return *m_page; }
    DesktopServer& server() { return *m_server; }
    StandInEditor& editor() { return *m_editor; }

private:
    WebDesktop() = default;

    std::shared_ptr<StandInEditor> m_editor;
    std::unique_ptr<DesktopPage> m_page;
    // After the page: the server stops (and its threads end) before the page goes.
    std::unique_ptr<DesktopServer> m_server;
};

} // namespace veln::web
