// When the program opens its own page in the user's browser. Its windows (onboarding, the control
// panel, the debug window, what's new, About) are shown only in that page, so a request to see one
// that comes from outside the page reaches nobody unless the page is opened: a start from the
// application menu's entry (`veln --show`), that entry chosen again while a copy runs, a window
// chosen in the status item's menu in the desktop's tray. A start without `--show` opens nothing:
// from a terminal its user opens the printed address (scripts/run does it for them), and a start
// at login stays out of sight. Nothing opens while a page is connected (it shows the window
// already; a second page would show every window twice, and a third finds no stream left), nor
// while a page opened a moment ago has not connected yet (a browser that starts takes seconds, in
// which an impatient second click would open a second page). Main thread.
#pragma once

#include "base/Clock.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veln::sim {
class SimApplication;
}

namespace veln::web {

class DesktopServer;

class PageOpener {
public:
    enum class Request {
        // The program started without `--show`: from a terminal, by scripts/run, at login.
        launch,
        // The program started with `--show`.
        launchToShow,
        // A later start without `--show` asked the running copy to reopen (it prints the address).
        reopen,
        // A later start with `--show` asked the running copy to reopen.
        reopenToShow,
        // An action chosen in the tray's menu activated the application to show one of its windows.
        statusMenuWindow,
    };

    // Hands the address to the user's browser; false when it could not (no display, no xdg-open).
    using Open = std::function<bool(const std::string& url)>;

    // How long a page handed to the browser is awaited before another request opens one again.
    static constexpr Millis openingTime{10000};

    // Whether `request` opens the page, with `connectedPages` streams of the page open and
    // `openingUnderway` when a page handed to the browser less than openingTime ago has not
    // connected yet.
    static bool opensPage(Request request, std::size_t connectedPages, bool openingUnderway);

    // `server` serves the page; the activations of `application` tell an action of the tray's
    // menu that showed a window from one that did not.
    PageOpener(const DesktopServer& server, std::shared_ptr<const sim::SimApplication> application, Open open);

    // Opens the page when `request` calls for it now; true when it was handed to the browser.
    bool request(Request request);
    // Runs an action chosen in the tray's menu; when it activated the application (every item
    // that shows a window does, the switch and Quit do not), that is a statusMenuWindow request.
    void runStatusMenuAction(const std::function<void()>& action);

private:
    struct Opening {
        SteadyTime at;
        std::uint64_t streamsOpenedBefore = 0;
    };

    bool openingUnderway() const;

    const DesktopServer& m_server;
    std::shared_ptr<const sim::SimApplication> m_application;
    Open m_open;
    std::optional<Opening> m_lastOpening;
};

} // namespace veln::web
