// A private X11 session for the real-desktop tests: Xvfb on a free display, a D-Bus session bus,
// the accessibility bus launcher with accessibility enabled, and the project's GTK test editor;
// on request a window manager (openbox) and other programs. One per test program, started on
// first use and pointed to by this process's environment; it stops exactly the processes it
// started (they also die with this process if it crashes). Every wait is bounded. Main thread.
#pragma once

#include "support/SessionProcesses.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <csignal>

#include <sys/types.h>

struct _XDisplay;

namespace veln::test {

class HeadlessDesktop {
public:
    // The running session, or null with the reason in `failure()`.
    static HeadlessDesktop* shared();
    static const std::string& failure();
    // Stops the shared session (test program teardown).
    static void stopShared();

    ~HeadlessDesktop();
    HeadlessDesktop(const HeadlessDesktop&) = delete;
    HeadlessDesktop& operator=(const HeadlessDesktop&) = delete;

    // One command to the editor ("focus text|password|search", "set <text>", "caret <n>", "text", "paint":
    // answers once its window is painted again, "open <path>": shows the file, titles the window
    // after it and lists it in the desktop's recently used files ("opened" once written), "close":
    // empties the text and gives the window its own title back, "keys": the names of the keys pressed since the last
    // "keys", e.g. "keys Tab x"; "copy <text>", "copy-large <bytes>", "copy-secret <text>":
    // answer once the editor owns the clipboard; "targets", "clipboard <target>": "data <length>
    // <fingerprint>" or "none") and its answer line; nothing when it does not answer in time.
    std::optional<std::string> editor(const std::string& command,
                                      std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // The editor's text (its "text" answer) once it is `expected`, or what it is after the time-out:
    // keys typed with XTest reach it a moment after they were sent.
    std::string editorTextBecomes(const std::string& expected,
                                  std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // A text of the editor's answers with its line breaks back (they travel as a backslash and n).
    static std::string unescapedText(std::string text);
    pid_t editorPid() const { return m_editorPid; }
    // Stops and continues the editor (a hung application).
    void pauseEditor(bool paused);
    const std::string& display() const { return m_display; }
    // The session's own folder (removed with it): profiles, pages and settings of launched programs.
    const std::string& folder() const { return m_processes.folder(); }

    // --- Other programs in the session.
    // Starts openbox with `desktops` desktops (focus given to new windows) unless it runs; false
    // when it does not take the screen in time. The editor's window is framed from then on.
    bool startWindowManager(int desktops = 4);
    // Stops the window manager started here; the windows stay, unframed.
    void stopWindowManager();
    bool windowManagerRuns() const { return m_windowManager > 0; }
    // Starts a program with the session's environment plus `env` ("NAME=value", replacing the
    // same names); its process id, or -1.
    pid_t launch(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    // The mapped top-level window whose _NET_WM_PID is `pid` (the client inside a frame), once it
    // shows one; 0 after the time-out.
    unsigned long windowOf(pid_t pid, std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
    // The same for the window of this WM_CLASS class: a program whose windows belong to a process it
    // started (a launcher script) is found by its class.
    unsigned long windowOfClass(const std::string& windowClass,
                                std::chrono::milliseconds timeout = std::chrono::milliseconds(20000));
    // Sends `signal` to a launched program and reaps it; false when it still runs after 5 s, or when
    // it is no program of this session still running.
    bool end(pid_t pid, int signal = SIGKILL);
    // Asks the window manager to activate `window` (as a pager does) and waits until it is the
    // active window; without one, gives it the input focus. False after the time-out.
    bool activate(unsigned long window, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // The window manager's active window (0 for none), or without one the top-level window holding the focus.
    unsigned long activeWindow();
    // Asks the window manager to show desktop `index` and waits until it does; false after the time-out.
    bool switchDesktop(int index, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    std::optional<int> currentDesktop();


    // --- Helpers for the programs a test starts itself.
    // One line from a child's output pipe (`buffer` keeps what came after it), or nothing after the
    // time-out or at its end.
    static std::optional<std::string> readLine(int fd, std::string& buffer, std::chrono::milliseconds timeout);
    // Waits up to `timeout` for `pid` to end and reaps it; false when it is still running.
    static bool reapWithin(pid_t pid, std::chrono::milliseconds timeout);

private:
    HeadlessDesktop() = default;
    bool start(std::string& failure);
    void stop();
    _XDisplay* x();

    SessionProcesses m_processes;
    std::string m_display;
    std::string m_busAddress;
    pid_t m_editorPid = 0;
    int m_editorIn = -1;
    int m_editorOut = -1;
    std::string m_editorBuffer;
    std::vector<std::string> m_env; // what every program of the session starts with
    pid_t m_windowManager = 0;
    _XDisplay* m_x = nullptr; // the session's own connection, for the window helpers
};

} // namespace veln::test
