// A private X11 session for the real-desktop tests: Xvfb on a free display, a D-Bus session bus,
// the accessibility bus launcher with accessibility enabled, and the project's GTK test editor.
// One per test program, started on first use and pointed to by this process's environment; it
// stops exactly the processes it started (they also die with this process if it crashes). Every
// wait is bounded. Main thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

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
    pid_t editorPid() const { return m_editorPid; }
    // Stops and continues the editor (a hung application).
    void pauseEditor(bool paused);
    const std::string& display() const { return m_display; }

    // Starts a program inside the session (its display, its buses, its home folder), with these
    // environment entries added; its pid, or -1. It ends with the session or with stopApplication().
    pid_t launchApplication(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});
    // Asks it to end and waits for it (bounded), then ends it for good.
    void stopApplication(pid_t pid);
    // The session's own folder (its home), removed when the session stops.
    const std::string& folder() const { return m_folder; }

private:
    HeadlessDesktop() = default;
    bool start(std::string& failure);
    void stop();
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdinFd, int stdoutFd,
                int extraFd);
    std::optional<std::string> readLine(int fd, std::string& buffer, std::chrono::milliseconds timeout);

    std::string m_folder;
    std::string m_display;
    std::string m_busAddress;
    std::vector<std::string> m_environment; // what every program of the session is started with
    pid_t m_group = 0; // every process we start joins this process group
    std::vector<pid_t> m_children;
    int m_log = -1;
    pid_t m_editorPid = 0;
    int m_editorIn = -1;
    int m_editorOut = -1;
    std::string m_editorBuffer;
};

} // namespace veln::test
