#include "platform/linux/RunningCopy.h"

#include "base/AtomicFile.h"
#include "base/DebugLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace veln::linux_platform {

namespace {

// The request lines, in the order of RunningCopy::Request.
constexpr const char* kRequests[] = {"reopen", "show"};
// A request or an answer is one short line; a peer that sends nothing within this is dropped.
constexpr int kExchangeTimeoutMs = 2000;
constexpr std::size_t kMaxLine = 4096;

// Closes its descriptor when the last holder lets go, also when a request handed to main is
// dropped with the loop.
struct Descriptor {
    explicit Descriptor(int descriptor) : fd(descriptor) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd;
};

std::optional<sockaddr_un> socketAddress(const std::filesystem::path& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

void setTimeouts(int fd, int milliseconds)
{
    timeval tv{};
    tv.tv_sec = milliseconds / 1000;
    tv.tv_usec = (milliseconds % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// The other end runs as this user: the folder already keeps others out, this keeps it so if the
// folder's mode is ever loosened.
bool peerIsThisUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::geteuid();
}

// One line, without its line feed; nothing when the peer closed or went quiet first.
std::optional<std::string> readLine(int fd)
{
    std::string line;
    char buffer[256];
    while (line.size() < kMaxLine) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        line.append(buffer, static_cast<std::size_t>(n));
        if (const auto end = line.find('\n'); end != std::string::npos)
            return line.substr(0, end);
    }
    return std::nullopt;
}

bool writeAll(int fd, const std::string& text)
{
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

RunningCopy::Claim RunningCopy::claim(const std::filesystem::path& folder)
{
    Claim result;
    if (auto failure = AtomicFile::ensurePrivateFolder(folder)) {
        result.error = "the folder " + folder.string() + " cannot be used: " + failure->text();
        return result;
    }
    const std::filesystem::path lockPath = folder / lockName;
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        result.error = "the lock file " + lockPath.string() + " cannot be opened: " + std::strerror(errno);
        return result;
    }
    // The lock belongs to this open file, which only this process holds (close-on-exec keeps the
    // programs it starts from inheriting it).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK)
            result.otherRuns = true;
        else
            result.error = "the lock file " + lockPath.string() + " cannot be locked: " + std::strerror(error);
        return result;
    }
    result.first.reset(new RunningCopy(folder, fd));
    return result;
}

std::optional<std::string> RunningCopy::askToReopen(const std::filesystem::path& folder, Millis timeout, Request request)
{
    const auto address = socketAddress(folder / socketName);
    if (!address)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return std::nullopt;
        Descriptor socket(fd);
        setTimeouts(fd, kExchangeTimeoutMs);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            if (!peerIsThisUser(fd) || !writeAll(fd, std::string(kRequests[static_cast<int>(request)]) + "\n"))
                return std::nullopt;
            return readLine(fd);
        }
        // The first copy takes its lock before it listens: while it starts, there is no socket yet.
        if (std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

RunningCopy::RunningCopy(std::filesystem::path folder, int lockFd)
    : m_folder(std::move(folder))
    , m_lockFd(lockFd)
{
}

RunningCopy::~RunningCopy()
{
    if (m_listener.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
        m_listener.join();
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        // Only the copy that holds the lock made the socket, so the name is still its own.
        std::error_code ignored;
        std::filesystem::remove(m_folder / socketName, ignored);
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool RunningCopy::serve(std::function<std::string(Request)> onReopen)
{
    VELN_ASSERT_MAIN();
    if (m_listener.joinable())
        return true;
    const std::filesystem::path path = m_folder / socketName;
    const auto address = socketAddress(path);
    if (!address) {
        logLine("Running copy: the socket path is too long: " + path.string());
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A socket left by a copy that crashed: the lock says nobody serves it any more.
    ::unlink(path.c_str());
    // Made with no access for anyone else from the start, not tightened afterwards.
    const mode_t before = ::umask(0177);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    ::umask(before);
    if (bound != 0 || ::listen(fd, 8) != 0) {
        logLine("Running copy: cannot listen on " + path.string() + ": " + std::strerror(errno));
        ::close(fd);
        return false;
    }
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    m_listenFd = fd;
    // The answer is written on main, where the address is known; the later launch waits for it.
    m_answer = m_alive.guard([this, onReopen = std::move(onReopen)](int client, Request request) {
        const std::string reply = onReopen ? onReopen(request) : std::string();
        if (!writeAll(client, reply + "\n"))
            logLine("Running copy: the later launch left before it heard the answer");
    });
    m_main = MainLoop::main().poster();
    m_listener = std::thread([this] { listen(); });
    return true;
}

void RunningCopy::listen()
{
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents == 0)
            continue;
        const int accepted = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0)
            continue;
        auto client = std::make_shared<Descriptor>(accepted);
        setTimeouts(accepted, kExchangeTimeoutMs);
        if (!peerIsThisUser(accepted)) {
            m_main.post([] { logLine("Running copy: refused a request from another user"); });
            continue;
        }
        const auto line = readLine(accepted);
        const auto known = line ? std::find(std::begin(kRequests), std::end(kRequests), *line) : std::end(kRequests);
        if (known == std::end(kRequests))
            continue;
        const auto request = static_cast<Request>(known - std::begin(kRequests));
        m_main.post([answer = m_answer, client, request] { answer(client->fd, request); });
    }
}

} // namespace veln::linux_platform
