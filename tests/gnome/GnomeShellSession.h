// A private GNOME Shell session for the tests: GNOME Shell nested in Xvfb as the Wayland
// compositor, private session and system buses with the accessibility bus, and the IBus daemon the
// shell starts (with Veln's component), to which it routes the applications' text input. Keys are
// typed with XTest into the shell's window; this process is pointed at the session's buses. Stops
// exactly the processes it started; every wait is bounded. Test thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

struct _XDisplay;

namespace veln::test {

class GnomeShellSession {
public:
    GnomeShellSession();
    ~GnomeShellSession();
    GnomeShellSession(const GnomeShellSession&) = delete;
    GnomeShellSession& operator=(const GnomeShellSession&) = delete;

    // Set when GNOME Shell itself could not start (what the tests skip on); the session is unusable.
    const std::string& shellMissing() const { return m_shellMissing; }
    // Empty once the shell, its IBus daemon and the accessibility bus run; the reason otherwise.
    const std::string& failure() const { return m_failure; }
    const std::string& folder() const { return m_folder; }
    const std::string& ibusAddress() const { return m_ibusAddress; }

    // Makes the user's input sources exactly "Veln", as the input-source settings do, the first
    // time; true once IBus serves every field with the engine. Later calls change nothing: IBus
    // drops the engine when the process serving it ends, and a veln started again picks it again.
    bool chooseVelnAsTheInputSource();

    // Shows the overview and leaves it, as pressing the Super key twice does: the shell then gives
    // the newest window the focus (a window that opens without a startup token may not get it).
    void passThroughTheOverview();

    // Starts a Wayland client of the shell, its text input routed by the shell (no toolkit input
    // module), with `env` ("NAME=value") added; its standard error goes to `log` (a file in the
    // session's folder). Its process id, or -1.
    pid_t launch(const std::vector<std::string>& argv, const std::vector<std::string>& env, const std::string& log);
    // Ends a program started by launch() and reaps it; false when it is none of those.
    bool end(pid_t pid);

    // Types `text` (printable ASCII, a line feed being Return) key by key, shifted where the
    // keyboard needs it, the Shift
    // key held as a person holds it.
    void type(const std::string& text);
    // Presses (or releases) a key with this X key symbol and leaves it so.
    void hold(unsigned long keySym, bool down) { fakeKey(keySym, down); }
    // One press and release of the key with this X key symbol, `modifier` (an X key symbol) held
    // around it unless 0.
    void press(unsigned long keySym, unsigned long modifier = 0);

    // How many pixels of the shell's output are darker than `level` on every channel (text).
    int darkPixels(int level = 96);
    // The shell's output as a PNG file; false when it could not be read or written.
    bool saveScreenshot(const std::string& path);

private:
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd = -1,
                const std::string& log = {});
    bool start();
    void writeSettings(const std::string& sources);
    std::string globalEngine() const;
    void fakeKey(unsigned long keySym, bool down);

    std::string m_folder;
    int m_log = -1;
    pid_t m_group = 0;
    std::vector<pid_t> m_children;
    std::vector<std::string> m_clientEnv;
    std::string m_ibusAddress;
    std::string m_busAddress;
    bool m_velnChosen = false;
    unsigned long m_output = 0;
    _XDisplay* m_keyboard = nullptr;
    std::string m_shellMissing;
    std::string m_failure;
};

} // namespace veln::test
