// The workspace of an X11 session: the frontmost and running applications, activation, opening
// addresses with xdg-open and showing files in the file manager. Where a window manager runs they
// come from its EWMH properties (_NET_ACTIVE_WINDOW, _NET_CLIENT_LIST, _NET_WM_PID); without one,
// from the keyboard focus and the accessibility bus's active window. The activation notification
// follows whichever of the two is in charge; the Space notification follows the window manager's
// current desktop (_NET_CURRENT_DESKTOP); front-window watches follow the active window, the
// desktop, the window's own map state, its process and the element they are given (gone when its
// application says it is defunct or no longer knows it). Made, used and dropped on main; its X and
// bus events are dispatched there by the accessibility bus's GLib pump, which it keeps alive.
#pragma once

#include "base/AliveToken.h"
#include "base/SerialExecutor.h"
#include "platform/Workspace.h"
#include "platform/x11/X11WindowProperties.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct _XDisplay;
struct _AtspiEventListener;

namespace veln {
class Accessibility;
class ProcessRunner;
}

namespace veln::x11 {

class AtspiElement;

class X11Workspace final : public Workspace, public std::enable_shared_from_this<X11Workspace> {
public:
    // Nothing when the display cannot be opened. `accessibility` is the session's bus (its pump
    // dispatches this workspace's events); `processes` starts xdg-open.
    static std::shared_ptr<X11Workspace> open(std::shared_ptr<Accessibility> accessibility,
                                              std::shared_ptr<ProcessRunner> processes);
    ~X11Workspace() override;
    X11Workspace(const X11Workspace&) = delete;
    X11Workspace& operator=(const X11Workspace&) = delete;

    std::optional<RunningApplication> frontmostApplication() override;
    std::vector<RunningApplication> runningApplications() override;
    std::optional<RunningApplication> application(std::int32_t pid) override;
    // Asks the window manager to activate the application's window; without one, raises it and
    // gives it the keyboard focus. False when the process shows no window.
    bool activate(std::int32_t pid) override;
    // Hands the address to xdg-open on a worker (it may wait for the program it starts). False for
    // what is no address (empty, an option, control characters) or when xdg-open is not installed.
    bool openURL(const std::string& url) override;
    // org.freedesktop.FileManager1 on the session bus; false when nothing provides it.
    bool revealInFileViewer(const std::filesystem::path& file) override;

    Subscription onDidActivateApplication(std::function<void(const RunningApplication&)> handler) override;
    // Called when the window manager shows another desktop.
    Subscription onActiveSpaceDidChange(std::function<void()> handler) override;
    // Null when the window in front cannot be told (no window manager and no window holds the
    // keyboard focus, or the front application marks no window).
    std::unique_ptr<FrontWindowWatch> watchFrontWindow(std::int32_t pid, std::function<void()> ended) override;

    // The browser page that shows this application's own windows is titled so: a front window
    // whose title begins with it counts as this application (no ghosts in its own windows).
    void setOwnWindowTitle(std::string title);

    // Whether a window manager that speaks EWMH runs on the screen now.
    bool hasWindowManager();
    // The identity this process answers with (it has no window of its own on this desktop).
    static RunningApplication ownApplication();

private:
    class Watch;
    friend class Watch;

    X11Workspace(std::shared_ptr<Accessibility> accessibility, std::shared_ptr<ProcessRunner> processes, _XDisplay* display);
    void startWatching();
    void readXEvents();
    void readEventsLater();
    // Called after anything that may have moved the activation: tells the handlers once per change.
    void frontmostMayHaveChanged();
    // The frontmost process and its window (0 when only the accessibility bus knows it).
    std::pair<std::optional<std::int32_t>, unsigned long> frontmost();
    struct Front {
        std::optional<std::int32_t> pid;
        unsigned long window = 0;
        std::string title; // only while a title of this application's own windows is set
        std::optional<RunningApplication> identified; // once asked
    };
    Front askFront();
    // The front as last asked while no event of this connection tells of a change since.
    Front cachedFront();
    // Follows the title of the front window (only one window is watched at a time).
    void watchTitle(unsigned long window);
    // What this connection asks to hear of a window: its title when it is in front, its map state
    // and focus while a watch follows it.
    void selectWindowEvents(unsigned long window);
    std::optional<unsigned long> currentDesktop();
    // The window in front now (0 when none can be told) on the current desktop.
    unsigned long frontWindow();
    void desktopMayHaveChanged();
    std::vector<unsigned long> clientWindows();
    std::vector<unsigned long> windowsOf(std::int32_t pid);
    std::optional<RunningApplication> identify(std::int32_t pid, unsigned long window);
    // Whether the application of an element says it is gone, or no longer knows it.
    bool elementGone(const std::shared_ptr<AtspiElement>& element);
    WindowClass classOf(unsigned long window, std::int32_t pid);

    std::shared_ptr<Accessibility> m_accessibility;
    std::shared_ptr<ProcessRunner> m_processes;
    _XDisplay* m_display = nullptr;
    unsigned int m_xSource = 0;
    _AtspiEventListener* m_listener = nullptr;
    std::optional<std::int32_t> m_lastFrontmost;
    std::map<std::pair<unsigned long, std::int32_t>, WindowClass> m_classes;
    std::string m_ownWindowTitle;
    unsigned long m_titleWatched = 0;
    // The front window whose focus, map state and life this connection hears of, and the front
    // last asked (kept until one of its events, or one of the root's, comes).
    unsigned long m_frontFollowed = 0;
    std::optional<Front> m_front;
    std::vector<std::shared_ptr<std::function<void(const RunningApplication&)>>> m_activationHandlers;
    std::vector<std::shared_ptr<std::function<void()>>> m_spaceHandlers;
    std::optional<unsigned long> m_lastDesktop;
    // The live watches (each removes itself when it is dropped).
    std::vector<Watch*> m_watches;
    // xdg-open may wait for what it starts; queued addresses are dropped at teardown.
    SerialExecutor m_opener{"xdg-open", SerialExecutor::OnDestroy::drop};
    AliveToken m_alive; // last member: it dies first
};

} // namespace veln::x11
