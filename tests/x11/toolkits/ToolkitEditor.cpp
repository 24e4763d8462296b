#include "x11/toolkits/ToolkitEditor.h"

#include "x11/HeadlessDesktop.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace veln::test {

using namespace std::chrono_literals;

const char* ToolkitEditor::name(Kind kind)
{
    return kind == Kind::gtk4 ? "GTK 4" : "Qt 5";
}

std::optional<std::string> ToolkitEditor::program(Kind kind)
{
    switch (kind) {
    case Kind::gtk4:
#ifdef VELN_TEST_EDITOR_GTK4
        return VELN_TEST_EDITOR_GTK4;
#else
        return std::nullopt;
#endif
    case Kind::qt5:
#ifdef VELN_TEST_EDITOR_QT5
        return VELN_TEST_EDITOR_QT5;
#else
        return std::nullopt;
#endif
    }
    return std::nullopt;
}

std::unique_ptr<ToolkitEditor> ToolkitEditor::start(Kind kind, std::string& failure)
{
    const auto path = program(kind);
    if (!path) {
        failure = std::string("the ") + name(kind) + " editor was not built (its toolkit was not found)";
        return nullptr;
    }
    if (!HeadlessDesktop::shared()) {
        failure = HeadlessDesktop::failure();
        return nullptr;
    }
    std::unique_ptr<ToolkitEditor> editor(new ToolkitEditor(kind));
    if (!editor->launch(*path, failure))
        return nullptr;
    return editor;
}

bool ToolkitEditor::launch(const std::string& program, std::string& failure)
{
    // The session put its display and buses into this process's environment; the toolkits are
    // told to use X11, to draw without GL and to serve the accessibility bus.
    std::vector<std::string> env;
    const std::vector<std::string> own{"GDK_BACKEND=x11", "GSK_RENDERER=cairo", "GSETTINGS_BACKEND=memory",
                                       "LANG=C.UTF-8", "QT_QPA_PLATFORM=xcb", "QT_ACCESSIBILITY=1",
                                       "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& o : own)
            replaced = replaced || o.substr(0, o.find('=')) == key;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), own.begin(), own.end());
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {arg0.data(), nullptr};

    int toEditor[2];
    int fromEditor[2];
    if (::pipe2(toEditor, O_CLOEXEC) != 0 || ::pipe2(fromEditor, O_CLOEXEC) != 0) {
        failure = "pipe failed";
        return false;
    }
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        failure = "fork failed";
        return false;
    }
    if (pid == 0) {
        // Whatever becomes of the test program, the editor goes with it.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(126);
        ::dup2(toEditor[0], 0);
        ::dup2(fromEditor[1], 1);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    m_pid = pid;
    ::close(toEditor[0]);
    ::close(fromEditor[1]);
    m_in = toEditor[1];
    m_out = fromEditor[0];
    auto ready = HeadlessDesktop::readLine(m_out, m_buffer, 20s);
    if (ready != "ready") {
        failure = std::string("the ") + name(m_kind) + " editor did not come up focused: " + ready.value_or("(no answer)");
        return false;
    }
    return true;
}

ToolkitEditor::~ToolkitEditor()
{
    if (m_in >= 0)
        ::close(m_in);
    if (m_out >= 0)
        ::close(m_out);
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        if (!HeadlessDesktop::reapWithin(m_pid, 3000ms)) {
            ::kill(m_pid, SIGKILL);
            HeadlessDesktop::reapWithin(m_pid, 3000ms);
        }
    }
}

std::optional<std::string> ToolkitEditor::command(const std::string& line, std::chrono::milliseconds timeout)
{
    const std::string text = line + "\n";
    if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        return std::nullopt;
    return HeadlessDesktop::readLine(m_out, m_buffer, timeout);
}

std::string ToolkitEditor::textBecomes(const std::string& expected, std::chrono::milliseconds timeout)
{
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
        const std::string answer = command("text").value_or("");
        text = answer.starts_with("text ") ? answer.substr(5) : "<" + answer + ">";
        for (auto at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
            text.replace(at, 2, "\n");
    } while (text != expected && std::chrono::steady_clock::now() < deadline);
    return text;
}

std::optional<Rect> ToolkitEditor::rect(const std::string& line)
{
    const auto answer = command(line);
    if (!answer || !answer->starts_with("rect "))
        return std::nullopt;
    std::istringstream in(answer->substr(5));
    double x = 0, y = 0, w = 0, h = 0;
    if (!(in >> x >> y >> w >> h))
        return std::nullopt;
    return Rect(x, y, w, h);
}

} // namespace veln::test
