// A private Wayland session for the tests: Xvfb on a free display, Weston inside it (its X11
// backend: one X window shows the compositor's output and takes the X keyboard), a D-Bus session
// bus with the accessibility bus, a private IBus daemon owning its name on that bus, and gedit on
// the compositor typing through IBus's GTK module. Keys are typed the way a user types them: with
// XTest into Weston's window. This process is pointed at the session's buses and daemon. Stops
// exactly the processes it started (they also die with this process). Every wait is bounded.
// Test thread.
#pragma once

#include "ibus/IBusSession.h"
#include "support/SessionProcesses.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

struct _XDisplay;

namespace veln::test {

class WestonSession {
public:
    WestonSession();
    ~WestonSession();
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    // Set when Weston itself could not start (what the test skips on); the session is unusable.
    const std::string& westonMissing() const { return m_westonMissing; }
    // Empty once gedit runs on the compositor; the reason otherwise.
    const std::string& failure() const { return m_failure; }
    const std::string& folder() const { return m_processes.folder(); }
    // The session's input-method daemon; only while failure() is empty.
    IBusSession& ibus() { return *m_ibus; }
    pid_t editorPid() const { return m_editor; }
    // Starts another gedit window of its own process on the compositor, which takes the focus; its
    // process id, or -1.
    pid_t launchEditor();
    // Starts a program on the compositor as gedit was started (a Wayland client typing through
    // IBus), with `env` ("NAME=value") added, its standard input and output on these descriptors
    // where they are given; its process id, or -1.
    pid_t launch(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}, int stdinFd = -1,
                 int stdoutFd = -1);
    // Ends a program started by launchEditor() or launch() and reaps it; false when it is none of those.
    bool end(pid_t pid);

    // Types `text` (printable ASCII, a line feed being Return) key by key, shifted where the
    // keyboard needs it.
    void type(const std::string& text);
    // One press and release of the key with this X key symbol.
    void press(unsigned long keySym);

    // How many pixels of the screen are this RGB colour (the cores of text drawn in it), each channel
    // within `tolerance`; a tolerant count takes only pixels as much bluer than red as the colour is
    // (the smoothed edges of black text are plain greys).
    int pixelsOfColour(unsigned rgb, int tolerance = 0);
    // The whole screen as a PNG file; false when it could not be read or written.
    bool saveScreenshot(const std::string& path);

private:
    bool start();

    SessionProcesses m_processes;
    std::unique_ptr<IBusSession> m_ibus;
    std::vector<std::string> m_clientEnv;
    pid_t m_editor = 0;
    _XDisplay* m_keyboard = nullptr;
    std::string m_westonMissing;
    std::string m_failure;
};

} // namespace veln::test
