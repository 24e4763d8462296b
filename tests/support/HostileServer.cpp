#include "support/HostileServer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veln::test {

bool HostileServer::Connection::send(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (stopping())
            return false;
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        m_server.m_sent += static_cast<std::size_t>(n);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void HostileServer::Connection::stayQuiet()
{
    std::unique_lock lock(m_server.m_mutex);
    m_server.m_stopped.wait(lock, [&] { return m_server.m_stopping; });
}

bool HostileServer::Connection::stopping() const
{
    std::lock_guard lock(m_server.m_mutex);
    return m_server.m_stopping;
}

HostileServer::HostileServer(Script script)
    : m_script(std::move(script))
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(m_listen, 16) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("hostile server");
        std::abort();
    }
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { accept(); });
}

HostileServer::~HostileServer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Wakes a blocked accept and every blocked send or read.
        ::shutdown(m_listen, SHUT_RDWR);
        for (int fd : m_connections)
            ::shutdown(fd, SHUT_RDWR);
    }
    m_stopped.notify_all();
    m_acceptor.join();
    for (auto& thread : m_threads)
        thread.join();
    for (int fd : m_connections)
        ::close(fd);
    ::close(m_listen);
}

std::string HostileServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void HostileServer::accept()
{
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard lock(m_mutex);
        if (fd < 0) {
            if (m_stopping)
                return;
            continue;
        }
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_connections.push_back(fd);
        m_threads.emplace_back([this, fd] { serve(fd); });
    }
}

void HostileServer::serve(int fd)
{
    // The request head, up to its blank line; its content does not matter here.
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < (1 << 20)) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    Connection connection(*this, fd);
    m_script(connection);
    // The script is done: the client sees the connection end.
    ::shutdown(fd, SHUT_RDWR);
}

} // namespace veln::test
