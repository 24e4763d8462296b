#include "support/RawHttpClient.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veln::test {

namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string RawHttpClient::Response::header(std::string_view name) const
{
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t start = at + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line(head.data() + start, (end == std::string::npos ? head.size() : end) - start);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos && sameName(line.substr(0, colon), name)) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            while (!value.empty() && value.back() == ' ')
                value.remove_suffix(1);
            return std::string(value);
        }
        at = end;
    }
    return {};
}

RawHttpClient::RawHttpClient(int port)
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close();
        return;
    }
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

RawHttpClient::~RawHttpClient()
{
    close();
}

void RawHttpClient::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

long RawHttpClient::sendSome(std::string_view data)
{
    if (m_fd < 0)
        return -1;
    const ssize_t n = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n >= 0)
        return static_cast<long>(n);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
}

bool RawHttpClient::send(std::string_view data, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (!data.empty()) {
        const long n = sendSome(data);
        if (n < 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
        if (n == 0) {
            if (Clock::now() >= end)
                return false;
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, msLeft(end));
        }
    }
    return true;
}

void RawHttpClient::waitWritable(std::chrono::milliseconds limit)
{
    if (m_fd < 0)
        return;
    pollfd p{m_fd, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(limit.count()));
}

bool RawHttpClient::readMore(std::chrono::milliseconds limit)
{
    if (m_fd < 0)
        return false;
    const auto end = Clock::now() + limit;
    for (;;) {
        char buffer[16384];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            m_in.append(buffer, static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;
        if (Clock::now() >= end)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        ::poll(&p, 1, msLeft(end));
    }
}

std::optional<RawHttpClient::Response> RawHttpClient::readResponse(std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    auto left = [&] { return std::chrono::milliseconds(msLeft(end)); };
    std::size_t headEnd;
    while ((headEnd = m_in.find("\r\n\r\n")) == std::string::npos) {
        if (!readMore(left()))
            return std::nullopt;
    }
    Response response;
    response.head = m_in.substr(0, headEnd);
    m_in.erase(0, headEnd + 4);
    if (response.head.rfind("HTTP/1.", 0) != 0 || response.head.size() < 12)
        return std::nullopt;
    response.status = std::atoi(response.head.c_str() + 9);
    const std::string length = response.header("Content-Length");
    const std::size_t size = length.empty() ? 0 : std::strtoull(length.c_str(), nullptr, 10);
    while (m_in.size() < size) {
        if (!readMore(left()))
            return std::nullopt;
    }
    response.body = m_in.substr(0, size);
    m_in.erase(0, size);
    return response;
}

bool RawHttpClient::waitClosed(std::chrono::milliseconds limit)
{
    if (m_fd < 0)
        return true;
    const auto end = Clock::now() + limit;
    for (;;) {
        char buffer[16384];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return true;
        if (n > 0)
            continue;
        if (Clock::now() >= end)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        ::poll(&p, 1, msLeft(end));
    }
}

} // namespace veln::test
