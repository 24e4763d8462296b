// The loopback HTTP server of the desktop in a browser. It listens on 127.0.0.1 only, on a port
// the system picks, and serves nothing but the embedded page, its style sheet and script, a
// stream of server-sent events and an endpoint for the page's events. Every request needs the
// Host of the loopback address and the port, and the session cookie that the printed address (its
// random 256-bit token) sets once; posts also need the exact Origin, a JSON body and at most
// 64 KiB. Requests are served on the server's own threads, which never touch the desktop: events
// and new streams are handed to the main loop, and the main loop's messages are queued for the
// streams. Made and stopped on the main thread; send() is safe from any thread.
#pragma once

#include "base/AliveToken.h"
#include "base/MainLoop.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace veln::web {

class DesktopServer {
public:
    struct Handlers {
        // A new stream connected (main loop): send it a whole snapshot with sendTo().
        std::function<void(std::uint64_t stream)> onConnect;
        // The body of an accepted post to /ev (main loop), already known to be JSON text.
        std::function<void(const std::string& body)> onEvents;
    };

    // At most this many streams at once; the page needs one, a reload briefly two.
    static constexpr std::size_t maxStreams = 2;
    static constexpr std::size_t maxBody = 64 * 1024;

    explicit DesktopServer(Handlers handlers);
    // Stops the server if it still runs.
    ~DesktopServer();
    DesktopServer(const DesktopServer&) = delete;
    DesktopServer& operator=(const DesktopServer&) = delete;

    // Binds and starts serving; false when no port could be bound.
    bool start();
    // Closes every stream, then stops the server and joins its thread. Safe to call twice.
    void stop();

    int port() const { return m_port; }
    const std::string& token() const { return m_token; }
    // The address to open: it carries the token once.
    std::string url() const;

    // Queues a message for every open stream (any thread).
    void send(const std::string& message);
    // Queues a message for one stream (any thread); nothing when it closed.
    void sendTo(std::uint64_t stream, const std::string& message);
    std::size_t openStreams() const;

    // The status a request gets from the security rules before any route runs; 0 when it may
    // pass. `cookie` is the request's whole Cookie header.
    static int screen(const std::string& method, const std::string& path, const std::string& host,
                      const std::string& origin, const std::string& cookie, const std::string& contentType,
                      std::size_t contentLength, bool hasValidQueryToken, int port, const std::string& token);

private:
    struct Stream {
        std::uint64_t id = 0;
        std::deque<std::string> queue;
        bool closed = false;
    };

    enum class Wait { message, idle, closed };

    void routes();
    // Waits a short while for the stream's queued messages.
    Wait nextMessage(const std::shared_ptr<Stream>& stream, std::string& message);
    void closeStream(std::uint64_t id);

    Handlers m_handlers;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    std::string m_token;
    MainLoop::Poster m_main;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<std::shared_ptr<Stream>> m_streams;
    std::uint64_t m_nextStream = 1;
    std::atomic<bool> m_stopping{false};
    // The server thread has left its accept loop (or never entered it).
    std::atomic<bool> m_listenEnded{false};
    // Last: work the server threads posted to the main loop does nothing once the server is gone.
    AliveToken m_alive;
};

} // namespace veln::web
