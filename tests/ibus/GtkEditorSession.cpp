#include "ibus/GtkEditorSession.h"

#ifdef VELN_TEST_EDITOR

#include "support/SessionProcesses.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veln::test {

namespace {

// `fds`: (parent's descriptor, child's number) pairs.
pid_t spawnWith(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                const std::vector<std::pair<int, int>>& fds)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (const auto& [from, to] : fds)
        posix_spawn_file_actions_adddup2(&actions, from, to);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : environment)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

} // namespace

GtkEditorSession::GtkEditorSession(const std::string& ibusAddress)
{
    const std::string folder = m_dir.path().string();
    int displayPipe[2];
    if (::pipe2(displayPipe, O_CLOEXEC) != 0) {
        m_failure = "pipe failed";
        return;
    }
    const pid_t server = spawnWith({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                                   {"PATH=/usr/bin:/bin"}, {{displayPipe[1], 3}});
    ::close(displayPipe[1]);
    if (server < 0) {
        ::close(displayPipe[0]);
        m_failure = "Xvfb did not start";
        return;
    }
    m_children.push_back(server);
    m_fromEditor = displayPipe[0];
    const auto number = readLine(std::chrono::seconds(10));
    ::close(displayPipe[0]);
    m_fromEditor = -1;
    m_buffer.clear();
    if (!number) {
        m_failure = "Xvfb named no display";
        return;
    }
    const std::string display = ":" + *number;
    m_keyboard = XOpenDisplay(display.c_str());
    if (!m_keyboard) {
        m_failure = "no connection to " + display;
        return;
    }

    int toEditor[2];
    int fromEditor[2];
    if (::pipe2(toEditor, O_CLOEXEC) != 0 || ::pipe2(fromEditor, O_CLOEXEC) != 0) {
        m_failure = "pipe failed";
        return;
    }
    const pid_t editorPid =
        spawnWith({VELN_TEST_EDITOR},
                  {"PATH=/usr/bin:/bin", "DISPLAY=" + display, "HOME=" + folder, "XDG_RUNTIME_DIR=" + folder,
                   "LANG=C.UTF-8", "GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1", "GTK_IM_MODULE=ibus",
                   "IBUS_ADDRESS=" + ibusAddress},
                  {{toEditor[0], 0}, {fromEditor[1], 1}});
    ::close(toEditor[0]);
    ::close(fromEditor[1]);
    m_toEditor = toEditor[1];
    m_fromEditor = fromEditor[0];
    if (editorPid < 0) {
        m_failure = "the editor did not start";
        return;
    }
    m_children.push_back(editorPid);
    if (readLine(std::chrono::seconds(15)) != "ready")
        m_failure = "the editor's window never got the focus";
}

GtkEditorSession::~GtkEditorSession()
{
    if (m_keyboard)
        XCloseDisplay(m_keyboard);
    if (m_toEditor >= 0)
        ::close(m_toEditor);
    if (m_fromEditor >= 0)
        ::close(m_fromEditor);
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        ::kill(*it, SIGTERM);
        int status = 0;
        ::waitpid(*it, &status, 0);
    }
}

std::optional<std::string> GtkEditorSession::editor(const std::string& command, std::chrono::milliseconds timeout)
{
    const std::string line = command + "\n";
    if (::write(m_toEditor, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return std::nullopt;
    return readLine(timeout);
}

std::string GtkEditorSession::textBecomes(const std::string& expected, std::chrono::milliseconds timeout)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        text = editor("text").value_or("text ").substr(5);
    } while (text != expected && std::chrono::steady_clock::now() < deadline);
    return text;
}

void GtkEditorSession::type(unsigned long keysym)
{
    const auto keycode = XKeysymToKeycode(m_keyboard, keysym);
    XTestFakeKeyEvent(m_keyboard, keycode, True, CurrentTime);
    XTestFakeKeyEvent(m_keyboard, keycode, False, CurrentTime);
    XFlush(m_keyboard);
}

std::optional<std::string> GtkEditorSession::readLine(std::chrono::milliseconds timeout)
{
    return SessionProcesses::readLine(m_fromEditor, m_buffer, timeout);
}

} // namespace veln::test

#endif
