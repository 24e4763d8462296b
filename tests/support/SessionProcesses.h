// The processes of one private desktop session of the tests (an X server, a session bus with the
// accessibility bus, the applications): each runs in the session's one process group with the
// session's log as its error output, dies with the test program, and is stopped with the session
// together with what it started. Owns the session's folder. Every wait is bounded. Test thread.
#pragma once

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/types.h>

namespace veln::test {

class SessionProcesses {
public:
    SessionProcesses() = default;
    ~SessionProcesses() { stop(); }
    SessionProcesses(const SessionProcesses&) = delete;
    SessionProcesses& operator=(const SessionProcesses&) = delete;

    // Makes the session's folder ($TMPDIR/<prefix>-XXXXXX) and its log; false with the reason in `failure`.
    bool open(const std::string& prefix, std::string& failure);
    const std::string& folder() const { return m_folder; }
    int log() const { return m_log; }
    // What every program of the session starts with: a path, the folder as home and runtime folder,
    // a UTF-8 locale and settings kept in memory.
    std::vector<std::string> baseEnvironment() const;

    // Starts `argv` with exactly `env` ("NAME=value"): standard input from `stdinFd` (none when
    // negative), standard output to `stdoutFd` (the log when negative), and `keepFd` left open in
    // it. Its process id, or -1.
    pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int stdinFd = -1,
                int stdoutFd = -1, int keepFd = -1);
    // Whether `pid` is a program of this session that has not been reaped.
    bool owns(pid_t pid) const;
    // Sends `signal` to a program of this session and reaps it; false when it still runs after 5 s,
    // or when it is none of this session's running programs.
    bool end(pid_t pid, int signal = SIGKILL);
    // Ends every process of the session's group (what was started here and what those started),
    // then removes the folder. Idempotent.
    void stop();

    // --- The parts every desktop session has, in this order. Each gives what its clients need,
    // or nothing with the reason in `failure`.
    // An X server on a free display with one screen of `geometry` ("1024x768x24"): ":N".
    std::optional<std::string> startXServer(const std::string& geometry, std::string& failure);
    // A session bus of the session's own, without service activation (nothing starts behind the
    // test's back): its address.
    std::optional<std::string> startSessionBus(const std::vector<std::string>& env, std::string& failure);
    // The accessibility bus on the session bus in `env`, switched on: its address.
    std::optional<std::string> startAccessibilityBus(const std::vector<std::string>& env, std::string& failure);

    // `base` with `overrides` ("NAME=value") replacing the same names or added.
    // A process of the machine as /proc tells it.
    struct Process {
        pid_t pid = 0;
        pid_t parent = 0;
        pid_t group = 0;
    };
    static std::vector<Process> running();
    // The processes `pid` started, and those they started, and so on.
    static std::vector<pid_t> descendantsOf(pid_t pid);

    static std::vector<std::string> withEnvironment(std::vector<std::string> base,
                                                    const std::vector<std::string>& overrides);
    // One line from a child's output pipe (`buffer` keeps what came after it), or nothing after the
    // time-out or at its end.
    static std::optional<std::string> readLine(int fd, std::string& buffer, std::chrono::milliseconds timeout);
    // Waits up to `timeout` for `pid` to end and reaps it; false when it is still running.
    static bool reapWithin(pid_t pid, std::chrono::milliseconds timeout);
    // Whether `program` is an executable in /usr/bin or /usr/local/bin.
    static bool installed(const std::string& program);
    // Polls `ready` every 50 ms until it holds; false after `timeout`.
    template <typename Ready>
    static bool within(std::chrono::milliseconds timeout, Ready ready)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            ::poll(nullptr, 0, 50);
        }
        return true;
    }

private:
    std::string m_folder;
    int m_log = -1;
    pid_t m_group = 0; // every process started here joins this process group
    std::vector<pid_t> m_children;
};

} // namespace veln::test
