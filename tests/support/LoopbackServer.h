// An HTTP server on 127.0.0.1 for one test: binds a free port, serves from its own thread, records
// every request, and stops in its destructor. Handlers may wait on gates the test opens, so that
// slow or stalled servers need no sleeps; the destructor opens every gate first.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veln::test {

class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    struct Received {
        std::string method;
        std::string path;
        httplib::Headers headers;
        std::string body;
    };

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" followed by `path`.
    std::string url(const std::string& path) const;

    // Serves `path` for `method` ("GET", "POST", ...); later registrations replace earlier ones.
    void on(const std::string& method, const std::string& path, Handler handler);
    std::vector<Received> received() const;
    // Waits until at least `count` requests arrived; false after 15 s of real time.
    bool waitForRequests(std::size_t count);

    // Blocks a handler until open(name) or the server's destruction. True when opened.
    bool waitForGate(const std::string& name);
    void openGate(const std::string& name);

private:
    void dispatch(const httplib::Request& request, httplib::Response& response);

    httplib::Server m_server;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_gateChanged;
    std::condition_variable m_arrived;
    std::map<std::string, bool> m_gates;
    bool m_stopping = false;
    std::map<std::pair<std::string, std::string>, Handler> m_handlers;
    std::vector<Received> m_received;
    std::thread m_thread;
};

} // namespace veln::test
