#include "platform/linux/PosixProcessRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace veln::linux_platform {

namespace {

using Steady = std::chrono::steady_clock;

// How often the wait looks again when the kernel offers no process descriptor to poll.
constexpr int kFallbackTickMs = 10;

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_fd = std::exchange(other.m_fd, -1);
        }
        return *this;
    }
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

struct Pipe {
    Fd read;
    Fd write;
};

bool makePipe(Pipe& pipe)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    pipe.read = Fd(fds[0]);
    pipe.write = Fd(fds[1]);
    return true;
}

void setNonBlocking(int fd)
{
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// Output of one stream: kept up to the limit, the rest read and dropped so the program never
// blocks on a full pipe.
struct Capture {
    Fd fd;
    std::string* text;
    bool* truncated;
    std::size_t limit;

    // Reads what is there; false at end of stream or on error.
    bool drain()
    {
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
            if (n > 0) {
                const auto got = static_cast<std::size_t>(n);
                const std::size_t room = limit - std::min(limit, text->size());
                text->append(buffer, std::min(room, got));
                if (got > room)
                    *truncated = true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            fd.reset();
            return false;
        }
    }
};

// Writes to the program's input without letting a closed pipe raise SIGPIPE in this process.
ssize_t writeWithoutSigpipe(int fd, const char* data, std::size_t size)
{
    sigset_t pipeSet;
    sigset_t previous;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &previous);
    ssize_t n = ::write(fd, data, size);
    const int savedErrno = errno;
    if (n < 0 && errno == EPIPE && !alreadyPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = savedErrno;
    return n;
}

int pidfdOpen(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

PosixProcessRunner::PosixProcessRunner(std::vector<std::filesystem::path> standInFolders)
    : m_standInFolders(std::move(standInFolders))
{
}

std::string PosixProcessRunner::resolve(const std::string& executable) const
{
    const std::filesystem::path name = std::filesystem::path(executable).filename();
    for (const auto& folder : m_standInFolders) {
        const std::filesystem::path candidate = folder / name;
        if (!name.empty() && ::access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return executable;
}

bool PosixProcessRunner::canRun(const std::string& executable) const
{
    return !executable.empty() && executable.front() == '/' && ::access(resolve(executable).c_str(), X_OK) == 0;
}

ProcessResult PosixProcessRunner::run(const ProcessRequest& request)
{
    ProcessResult result;
    if (request.executable.empty() || request.executable.front() != '/') {
        result.error = ProcessError::launchFailed;
        result.osError = EINVAL;
        return result;
    }
    const std::string program = resolve(request.executable);

    Pipe in;
    Pipe out;
    Pipe err;
    const bool captured = !request.launcher;
    if ((captured && (!makePipe(out) || !makePipe(err))) || (request.input && !makePipe(in))) {
        result.error = ProcessError::ioFailed;
        result.osError = errno;
        return result;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (request.input)
        posix_spawn_file_actions_adddup2(&actions, in.read.get(), STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (captured) {
        posix_spawn_file_actions_adddup2(&actions, out.write.get(), STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err.write.get(), STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }

    // Its own process group, so a time-out also reaches whatever the program started; default
    // signal handling and an empty mask, whatever this process had.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF
                                        | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> args;
    args.reserve(request.arguments.size() + 1);
    args.push_back(program);
    args.insert(args.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        result.error = ProcessError::launchFailed;
        result.osError = spawned;
        return result;
    }

    // The child has its copies; ours would keep the pipes from ever reaching end of stream.
    in.read.reset();
    out.write.reset();
    err.write.reset();

    Capture captures[2] = {
        {std::move(out.read), &result.standardOutput, &result.outputTruncated, request.outputLimit},
        {std::move(err.read), &result.standardError, &result.errorTruncated, request.outputLimit},
    };
    for (auto& c : captures)
        if (c.fd.valid())
            setNonBlocking(c.fd.get());
    std::string_view pendingInput = request.input ? std::string_view(*request.input) : std::string_view();
    if (request.input) {
        setNonBlocking(in.write.get());
        if (pendingInput.empty())
            in.write.reset();
    }
    Fd pidfd(pidfdOpen(pid));

    const auto start = Steady::now();
    std::optional<Steady::time_point> deadline;
    if (request.timeout.count() > 0)
        deadline = start + request.timeout;
    std::optional<Steady::time_point> killAt;
    bool exited = false;
    int status = 0;

    auto reap = [&](int flags) {
        for (;;) {
            pid_t r = ::waitpid(pid, &status, flags);
            if (r == pid)
                return true;
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0) {
                // Someone else reaped it (SIGCHLD ignored process-wide): its status is lost.
                result.error = ProcessError::ioFailed;
                result.osError = errno;
                status = -1;
                return true;
            }
            return false;
        }
    };

    while (!exited) {
        const auto now = Steady::now();
        if (deadline && now >= *deadline && !result.error && request.launcher) {
            // What it started goes on; the wait for the program itself moves to a thread of its
            // own, which only reaps it (the program may live as long as the browser it waits on).
            result.error = ProcessError::timedOut;
            std::thread([pid] {
                int ignored = 0;
                while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
                }
            }).detach();
            return result;
        }
        if (deadline && now >= *deadline && !result.error) {
            result.error = ProcessError::timedOut;
            ::kill(-pid, SIGTERM);
            killAt = now + request.killGrace;
        }
        if (killAt && now >= *killAt) {
            ::kill(-pid, SIGKILL);
            killAt.reset();
        }

        pollfd fds[4];
        nfds_t count = 0;
        int role[4];
        for (int i = 0; i < 2; ++i)
            if (captures[i].fd.valid()) {
                fds[count] = {captures[i].fd.get(), POLLIN, 0};
                role[count++] = i;
            }
        if (in.write.valid()) {
            fds[count] = {in.write.get(), POLLOUT, 0};
            role[count++] = 2;
        }
        if (pidfd.valid()) {
            fds[count] = {pidfd.get(), POLLIN, 0};
            role[count++] = 3;
        }

        int waitMs = -1;
        auto until = [&](Steady::time_point t) {
            auto ms = std::chrono::duration_cast<Millis>(t - Steady::now()).count() + 1;
            int bounded = static_cast<int>(std::clamp<Millis::rep>(ms, 0, 60000));
            waitMs = waitMs < 0 ? bounded : std::min(waitMs, bounded);
        };
        if (deadline && !result.error)
            until(*deadline);
        if (killAt)
            until(*killAt);
        if (!pidfd.valid())
            waitMs = waitMs < 0 ? kFallbackTickMs : std::min(waitMs, kFallbackTickMs);

        int ready = ::poll(fds, count, waitMs);
        if (ready < 0 && errno != EINTR) {
            result.error = ProcessError::ioFailed;
            result.osError = errno;
            ::kill(-pid, SIGKILL);
            reap(0);
            break;
        }
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (role[i] < 2) {
                captures[role[i]].drain();
            } else if (role[i] == 2) {
                ssize_t n = writeWithoutSigpipe(in.write.get(), pendingInput.data(), pendingInput.size());
                if (n > 0)
                    pendingInput.remove_prefix(static_cast<std::size_t>(n));
                // A program that stops reading its input is not an error of ours.
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || pendingInput.empty())
                    in.write.reset();
            }
        }
        // Exit is checked after reading, so output written just before it is never lost.
        if (reap(WNOHANG))
            exited = true;
    }

    // Whatever the program wrote before it ended is still in the pipes.
    for (auto& c : captures)
        if (c.fd.valid())
            c.drain();

    if (status != -1) {
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
    }
    return result;
}

} // namespace veln::linux_platform
