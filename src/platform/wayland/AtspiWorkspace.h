// The workspace of a Wayland session, told by the accessibility bus: in front is the application
// whose window the bus shows as active, known by its process and the name it gives itself there,
// looked up again whenever the bus tells of a window's change. The compositor lets no client raise
// another's window. Made, used and dropped on main, where the accessibility bus's pump (kept alive
// here) dispatches the bus's events.
#pragma once

#include "base/AliveToken.h"
#include "base/SerialExecutor.h"
#include "platform/Workspace.h"

#include <memory>
#include <string>
#include <vector>

struct _AtspiEventListener;

namespace veln {
class Accessibility;
class ProcessRunner;
}

namespace veln::wayland {

class AtspiWorkspace final : public Workspace, public std::enable_shared_from_this<AtspiWorkspace> {
public:
    // `accessibility` is the session's bus (its pump dispatches this workspace's events);
    // `processes` starts xdg-open.
    static std::shared_ptr<AtspiWorkspace> open(std::shared_ptr<Accessibility> accessibility,
                                                std::shared_ptr<ProcessRunner> processes);
    ~AtspiWorkspace() override;
    AtspiWorkspace(const AtspiWorkspace&) = delete;
    AtspiWorkspace& operator=(const AtspiWorkspace&) = delete;

    std::optional<RunningApplication> frontmostApplication() override;
    // The applications on the accessibility bus, in the order they started.
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> application(std::int32_t pid) override;
    bool activate(std::int32_t pid) override;
    bool openURL(const std::string& url) override;

    Subscription onDidActivateApplication(std::function<void(const RunningApplication&)> handler) override;
    // A Wayland client is not told which workspace the compositor shows: never called.
    Subscription onActiveSpaceDidChange(std::function<void()> handler) override;
    // Null when no window is active on the bus.
    std::unique_ptr<FrontWindowWatch> watchFrontWindow(std::int32_t pid, std::function<void()> ended) override;

    // The browser page that shows this application's own windows is titled so: an active window
    // whose title begins with it counts as this application.
    void setOwnWindowTitle(std::string title);

private:
    class Watch;
    friend class Watch;
    // The window active on the bus and its application.
    struct Front {
        std::int32_t pid = 0;
        std::string appName;
        std::string window; // where it lives on the bus
        std::string title;
    };

    AtspiWorkspace(std::shared_ptr<Accessibility> accessibility, std::shared_ptr<ProcessRunner> processes);
    void startWatching();
    // A look-up walks every application's windows: too slow for each reading of the field, so it
    // is made at start and after the bus's window events. `source`: where the event's object
    // lives on the bus; a title change counts only for the active window.
    void busEvent(const std::string& source, bool titleChange);
    void refreshFront();
    void lookAgainWhileNoneKnown();
    // Walks the bus's applications for the window that is active. The compositor's own interface
    // (GNOME Shell's stage) stays active beside the application's window, so another application's
    // active window comes first; the compositor's counts while none is (its overview, its menus).
    std::optional<Front> activeWindow() const;
    void frontmostMayHaveChanged();
    // `appName`: the name the application gives itself on the bus.
    std::optional<RunningApplication> identify(std::int32_t pid, const std::string& appName);

    std::shared_ptr<Accessibility> m_accessibility;
    std::shared_ptr<ProcessRunner> m_processes;
    _AtspiEventListener* m_listener = nullptr;
    std::optional<Front> m_front;
    // The process serving the session's Wayland socket; 0 when unknown.
    std::int32_t m_compositor = 0;
    std::optional<std::int32_t> m_lastFrontmost;
    std::string m_ownWindowTitle;
    std::vector<std::shared_ptr<std::function<void(const RunningApplication&)>>> m_activationHandlers;
    std::vector<Watch*> m_watches;
    bool m_eventPending = false;
    SerialExecutor m_opener{"xdg-open", SerialExecutor::OnDestroy::drop};
    AliveToken m_alive; // last member: it dies first
};

} // namespace veln::wayland
