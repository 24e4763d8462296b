// A misbehaving HTTP server on 127.0.0.1 for one test: every connection reads the request and then
// runs the test's script, which writes whatever raw bytes it likes (endless headers, absurd chunk
// lengths, bodies that disagree with their length) or goes silent. The destructor wakes and ends
// every connection. Scripts run on the server's threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace veln::test {

class HostileServer {
public:
    class Connection {
    public:
        // Writes all of `bytes`; false once the client is gone or the server stops.
        bool send(std::string_view bytes);
        // Blocks until the server stops (a server that has gone quiet).
        void stayQuiet();
        bool stopping() const;

    private:
        friend class HostileServer;
        Connection(HostileServer& server, int fd) : m_server(server), m_fd(fd) {}
        HostileServer& m_server;
        int m_fd;
    };
    using Script = std::function<void(Connection&)>;

    explicit HostileServer(Script script);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;
    // Bytes the scripts managed to send, over all connections.
    std::size_t bytesSent() const { return m_sent.load(); }

private:
    void accept();
    void serve(int fd);

    Script m_script;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<std::size_t> m_sent{0};
    mutable std::mutex m_mutex;
    std::condition_variable m_stopped;
    bool m_stopping = false;
    std::vector<int> m_connections;
    std::vector<std::thread> m_threads;
    std::thread m_acceptor;
};

} // namespace veln::test
