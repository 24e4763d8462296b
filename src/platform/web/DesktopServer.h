// The loopback HTTP server of the desktop in a browser. It listens on 127.0.0.1 only, on a port
// the system picks, and serves nothing but the embedded page, its style sheet and script, a
// stream of server-sent events and an endpoint for the page's events. Every request needs the
// Host of the loopback address and the port, and the session cookie that the printed address (its
// random 256-bit token) sets once; posts also need the exact Origin, a JSON body and at most
// 64 KiB. One thread of its own serves every connection without blocking on any, so no client
// can hold it: connections that have not shown the session get a short time for their request
// and are refused at once otherwise. That thread never touches the desktop: events and new
// streams are handed to the main loop, and the main loop's messages are queued for the streams.
// Made and stopped on the main thread; send() is safe from any thread.
#pragma once

#include "base/AliveToken.h"
#include "base/MainLoop.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace veln::web {

struct HttpRequest;

class DesktopServer {
public:
    struct Handlers {
        // A new stream connected (main loop): send it a whole snapshot with sendTo().
        std::function<void(std::uint64_t stream)> onConnect;
        // The body of an accepted post to /ev (main loop), already known to be JSON text.
        std::function<void(const std::string& body)> onEvents;
    };

    // How long and how many connections are kept. Every local process can connect to the
    // loopback address, and all of them come from the same address, so the caps hold for all of
    // them together; the page's own connections have shown the session and are never dropped
    // for others.
    struct Limits {
        // A connection that has not shown the session must send a whole request head within this
        // time from its opening.
        std::chrono::milliseconds headTime{2000};
        // Between two requests of the page on one connection.
        std::chrono::milliseconds keepAlive{30000};
        // A request of the page from its first byte to its whole body, and its answer's writing.
        std::chrono::milliseconds requestTime{10000};
        // After a refusal: the request's remaining bytes are read and dropped this long (at most
        // a few hundred KiB), so the refusal is not lost to a reset.
        std::chrono::milliseconds lingerTime{250};
        // Connections without the session at once; a new one closes the oldest.
        std::size_t maxStrangers = 32;
        // All connections at once; beyond it new ones are closed unread.
        std::size_t maxConnections = 128;
    };

    // At most this many streams at once; the page needs one, a reload briefly two.
    static constexpr std::size_t maxStreams = 2;
    static constexpr std::size_t maxBody = 64 * 1024;

    explicit DesktopServer(Handlers handlers);
    DesktopServer(Handlers handlers, Limits limits);
    // Stops the server if it still runs.
    ~DesktopServer();
    DesktopServer(const DesktopServer&) = delete;
    DesktopServer& operator=(const DesktopServer&) = delete;

    // Binds and starts serving; false when no port could be bound.
    bool start();
    // Closes every connection (streams end properly) and joins the server's thread, whatever the
    // clients do. Safe to call twice.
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
    // Streams opened since the start, closed ones included: a page that connected since an
    // earlier count.
    std::uint64_t streamsOpened() const;

    // The status a request gets from the security rules before any route runs; 0 when it may
    // pass. `cookie` is the request's whole Cookie header.
    static int screen(const std::string& method, const std::string& path, const std::string& host,
                      const std::string& origin, const std::string& cookie, const std::string& contentType,
                      std::size_t contentLength, bool hasValidQueryToken, int port, const std::string& token);

private:
    struct Connection;
    struct Stream {
        std::uint64_t id = 0;
        // Event text not yet handed to the connection.
        std::string pending;
    };

    // The server's thread.
    void run();
    void accept();
    void read(Connection& c);
    void write(Connection& c);
    // Serves every whole request in the connection's input.
    void serve(Connection& c);
    void answer(Connection& c, const HttpRequest& request);
    // Answers with `status` and closes once the answer is out.
    void refuse(Connection& c, int status);
    void openStream(Connection& c);
    void pumpStreams();
    void expire();
    void drop(Connection& c);
    // Closes the connection without the session that has been open longest; false when none.
    bool dropOldestStranger();
    void wake();

    Handlers m_handlers;
    Limits m_limits;
    std::thread m_thread;
    int m_listen = -1;
    int m_wake = -1;
    int m_port = 0;
    std::string m_token;
    MainLoop::Poster m_main;
    // The server's thread only.
    std::vector<std::unique_ptr<Connection>> m_connections;
    std::chrono::steady_clock::time_point m_acceptAgain;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<Stream>> m_streams;
    std::uint64_t m_nextStream = 1;
    std::atomic<bool> m_stopping{false};
    // Last: work the server threads posted to the main loop does nothing once the server is gone.
    AliveToken m_alive;
};

} // namespace veln::web
