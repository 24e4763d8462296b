#include "platform/web/DesktopServer.h"

#include "base/DebugLog.h"
#include "platform/web/ChunkedBody.h"
#include "platform/web/HttpRequest.h"
#include "platform/web/PageAssets.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace veln::web {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kCookieName = "veln_session";
// A comment line on an idle stream keeps proxies and the browser from timing it out.
constexpr auto kStreamKeepAlive = std::chrono::seconds(15);
// A request head larger than any the page sends.
constexpr std::size_t kMaxHead = 16 * 1024;
// What a refused request may still send before its connection closes.
constexpr std::size_t kMaxLinger = 256 * 1024;
// A stream whose page stopped reading is dropped once this much waits for it; the page gets a
// whole snapshot when it connects again.
constexpr std::size_t kMaxStreamBacklog = 16u << 20;
// Bytes read from one connection per turn, so that one fast sender does not starve the others.
constexpr std::size_t kReadPerTurn = 128 * 1024;
// A connection that does not read its answers is not read from either once this much waits.
constexpr std::size_t kMaxUnreadAnswers = 1u << 20;
// Out of descriptors with no stranger to close: accepting waits this long.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);

std::string randomToken()
{
    unsigned char bytes[32] = {};
    std::size_t got = 0;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        while (got < sizeof bytes) {
            const ssize_t n = ::read(fd, bytes + got, sizeof bytes - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    if (got != sizeof bytes)
        return {}; // start() refuses to serve without a token
    std::string hex;
    char buf[3];
    for (unsigned char b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        hex += buf;
    }
    return hex;
}

// Equal in time independent of where the first difference is.
bool constantTimeEqual(const std::string& a, const std::string& b)
{
    if (a.size() != b.size() || a.empty())
        return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string cookieValue(const std::string& header, const std::string& name)
{
    std::size_t at = 0;
    while (at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ';'))
            ++at;
        const auto end = header.find(';', at);
        const std::string pair = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const auto eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == name)
            return pair.substr(eq + 1);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return {};
}

const char* reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
    }
}

// The status line and the headers every answer carries.
std::string answerHead(int status)
{
    // Pictures the program makes itself (a copied image's preview) arrive inline as data
    // addresses; a data address can only be drawn as an image, never run.
    return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
           "\r\nContent-Security-Policy: default-src 'self'; img-src 'self' data:; frame-ancestors 'none'"
           "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\nCache-Control: no-store\r\n";
}

// A whole answer with a body of known length (none for 204).
std::string answerWith(int status, std::string_view type, std::string_view body, bool close, std::string_view extra = {})
{
    std::string out = answerHead(status);
    out += extra;
    if (status != 204) {
        if (!type.empty())
            out.append("Content-Type: ").append(type).append("\r\n");
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";
    out += body;
    return out;
}

// One piece of a chunked body.
std::string chunk(std::string_view data)
{
    char size[24];
    std::snprintf(size, sizeof size, "%zx\r\n", data.size());
    std::string out = size;
    out.append(data).append("\r\n");
    return out;
}

} // namespace

struct DesktopServer::Connection {
    enum class Phase {
        head,   // waiting for a request head
        body,   // a screened request's body is arriving
        stream, // an open event stream
        linger, // refused: the answer is out, what still comes is dropped until the close
    };

    int fd = -1;
    Phase phase = Phase::head;
    // A request on it carried the session (the cookie, or the printed token).
    bool trusted = false;
    // The answer in hand is the last: close once it is out.
    bool closing = false;
    // The peer has closed its side; nothing more will come.
    bool peerDone = false;
    bool gone = false;
    Clock::time_point opened;
    // Dropped when this passes.
    Clock::time_point deadline;
    std::string in;
    std::string out;
    std::size_t outSent = 0;
    // The request whose body is arriving.
    std::optional<HttpRequest> request;
    ChunkedBody chunked;
    std::size_t lingered = 0;
    std::shared_ptr<Stream> stream;
    Clock::time_point lastEvent;

    std::size_t unsent() const { return out.size() - outSent; }
    bool stranger() const { return !trusted || phase == Phase::linger; }
};

DesktopServer::DesktopServer(Handlers handlers)
    : DesktopServer(std::move(handlers), Limits{})
{
}

DesktopServer::DesktopServer(Handlers handlers, Limits limits)
    : m_handlers(std::move(handlers))
    , m_limits(limits)
    , m_main(MainLoop::main().poster())
{
}

DesktopServer::~DesktopServer()
{
    stop();
    // Only now: send() may still wake a stopped server from another thread.
    if (m_wake >= 0)
        ::close(m_wake);
}

int DesktopServer::screen(const std::string& method, const std::string& path, const std::string& host,
                          const std::string& origin, const std::string& cookie, const std::string& contentType,
                          std::size_t contentLength, bool hasValidQueryToken, int port, const std::string& token)
{
    // A page on another name that resolves to this machine (DNS rebinding) sends its own Host.
    const std::string p = std::to_string(port);
    if (host != "127.0.0.1:" + p && host != "localhost:" + p)
        return 403;
    if (method == "GET" && path == "/" && hasValidQueryToken)
        return 0;
    if (!constantTimeEqual(cookieValue(cookie, kCookieName), token))
        return 403;
    if (method == "POST") {
        // The cookie alone is not enough: a form on another site would carry it if SameSite failed.
        if (origin != "http://" + host)
            return 403;
        if (contentType.rfind("application/json", 0) != 0)
            return 415;
        if (contentLength > maxBody)
            return 413;
        return 0;
    }
    if (method != "GET")
        return 405;
    return 0;
}

bool DesktopServer::start()
{
    m_token = randomToken();
    if (m_token.empty()) {
        logLine("Desktop server: no random token could be read; not serving");
        return false;
    }
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listen, SOMAXCONN) != 0 || ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        logLine("Desktop server: could not bind a loopback port");
        if (m_listen >= 0)
            ::close(m_listen);
        m_listen = -1;
        return false;
    }
    if (m_wake < 0)
        m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0) {
        logLine("Desktop server: no wake-up event could be made");
        ::close(m_listen);
        m_listen = -1;
        return false;
    }
    m_port = ntohs(address.sin_port);
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void DesktopServer::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    wake();
    m_thread.join();
    ::close(m_listen);
    m_listen = -1;
}

std::string DesktopServer::url() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/?token=" + m_token;
}

void DesktopServer::send(const std::string& message)
{
    {
        std::lock_guard lock(m_mutex);
        for (auto& stream : m_streams)
            stream->pending += "data: " + message + "\n\n";
    }
    wake();
}

void DesktopServer::sendTo(std::uint64_t id, const std::string& message)
{
    {
        std::lock_guard lock(m_mutex);
        for (auto& stream : m_streams) {
            if (stream->id == id)
                stream->pending += "data: " + message + "\n\n";
        }
    }
    wake();
}

std::size_t DesktopServer::openStreams() const
{
    std::lock_guard lock(m_mutex);
    return m_streams.size();
}

std::uint64_t DesktopServer::streamsOpened() const
{
    std::lock_guard lock(m_mutex);
    return m_nextStream - 1;
}

void DesktopServer::wake()
{
    const std::uint64_t one = 1;
    if (m_wake >= 0)
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
}

void DesktopServer::run()
{
    std::vector<pollfd> polled;
    while (!m_stopping) {
        const auto now = Clock::now();
        // Deadlines and stream keep-alives are looked at when due, and at least once a second.
        auto due = now + std::chrono::seconds(1);
        for (const auto& c : m_connections) {
            due = std::min(due, c->deadline);
            if (c->phase == Connection::Phase::stream)
                due = std::min(due, c->lastEvent + kStreamKeepAlive);
        }
        const bool accepting = now >= m_acceptAgain;
        if (!accepting)
            due = std::min(due, m_acceptAgain);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();

        polled.clear();
        polled.push_back({m_wake, POLLIN, 0});
        polled.push_back({m_listen, static_cast<short>(accepting ? POLLIN : 0), 0});
        for (const auto& c : m_connections) {
            const bool backedUp = c->phase != Connection::Phase::stream && c->unsent() > kMaxUnreadAnswers;
            short events = c->peerDone || backedUp ? 0 : POLLIN;
            if (c->unsent() > 0)
                events |= POLLOUT;
            polled.push_back({c->fd, events, 0});
        }
        if (::poll(polled.data(), polled.size(), static_cast<int>(std::max<long long>(wait, 0))) < 0 && errno != EINTR) {
            logLine("Desktop server: poll failed; not serving");
            break;
        }
        if (m_stopping)
            break;
        if (polled[0].revents & POLLIN) {
            std::uint64_t count;
            [[maybe_unused]] const auto got = ::read(m_wake, &count, sizeof count);
        }
        for (std::size_t i = 0; i + 2 < polled.size(); ++i) {
            Connection& c = *m_connections[i];
            const short revents = polled[i + 2].revents;
            if (!c.gone && (revents & (POLLIN | POLLHUP | POLLERR)))
                read(c);
            if (!c.gone && (revents & POLLOUT))
                write(c);
        }
        pumpStreams();
        expire();
        // New connections last: the ones already open had their turn, and a flood of new ones
        // closes strangers that had theirs.
        if (polled[1].revents & POLLIN)
            accept();
        std::erase_if(m_connections, [](const auto& c) { return c->gone; });
    }

    // Streams end properly, so that the page shows at once that the program is gone; every
    // other connection is simply closed. Nothing here waits for a client.
    for (auto& c : m_connections) {
        if (c->gone)
            continue;
        if (c->phase == Connection::Phase::stream) {
            c->out += "0\r\n\r\n";
            const std::string_view rest = std::string_view(c->out).substr(c->outSent);
            [[maybe_unused]] const auto sent = ::send(c->fd, rest.data(), rest.size(), MSG_NOSIGNAL);
        }
        drop(*c);
    }
    m_connections.clear();
}

void DesktopServer::accept()
{
    const auto now = Clock::now();
    // A bounded number per turn: the connections already open are served between.
    for (int i = 0; i < 64; ++i) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors: the oldest stranger makes room for the next turn, or, with
            // none, accepting rests a moment instead of spinning on the waiting connection.
            if ((errno == EMFILE || errno == ENFILE) && !dropOldestStranger())
                m_acceptAgain = now + kAcceptPause;
            return;
        }
        const std::size_t open = static_cast<std::size_t>(
            std::count_if(m_connections.begin(), m_connections.end(), [](const auto& c) { return !c->gone; }));
        const std::size_t strangers = static_cast<std::size_t>(
            std::count_if(m_connections.begin(), m_connections.end(), [](const auto& c) { return !c->gone && c->stranger(); }));
        if ((strangers >= m_limits.maxStrangers || open >= m_limits.maxConnections) && !dropOldestStranger()) {
            ::close(fd);
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->opened = now;
        c->deadline = now + m_limits.headTime;
        m_connections.push_back(std::move(c));
    }
}

bool DesktopServer::dropOldestStranger()
{
    Connection* oldest = nullptr;
    for (auto& c : m_connections) {
        if (!c->gone && c->stranger() && (!oldest || c->opened < oldest->opened))
            oldest = c.get();
    }
    if (!oldest)
        return false;
    drop(*oldest);
    return true;
}

void DesktopServer::read(Connection& c)
{
    std::size_t taken = 0;
    while (!c.gone && taken < kReadPerTurn) {
        char buffer[16384];
        const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                drop(c);
            break;
        }
        if (n == 0) {
            c.peerDone = true;
            break;
        }
        taken += static_cast<std::size_t>(n);
        if (c.phase == Connection::Phase::linger) {
            c.lingered += static_cast<std::size_t>(n);
            if (c.lingered > kMaxLinger)
                drop(c);
            continue;
        }
        // A stream's page sends nothing more on it.
        if (c.phase == Connection::Phase::stream || c.closing)
            continue;
        // The page's next request on a kept connection begins: it has the request's time.
        if (c.trusted && c.phase == Connection::Phase::head && c.in.empty())
            c.deadline = Clock::now() + m_limits.requestTime;
        c.in.append(buffer, static_cast<std::size_t>(n));
        serve(c);
    }
    if (c.gone || !c.peerDone)
        return;
    // Nothing more comes: what is owed is written, then the connection ends. A stream's page
    // has gone.
    if (c.phase == Connection::Phase::stream || c.phase == Connection::Phase::linger || c.unsent() == 0)
        drop(c);
    else
        c.closing = true;
}

void DesktopServer::write(Connection& c)
{
    while (c.unsent() > 0) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.outSent, c.unsent(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                drop(c);
            break;
        }
        c.outSent += static_cast<std::size_t>(n);
    }
    if (c.gone)
        return;
    if (c.unsent() == 0) {
        c.out.clear();
        c.outSent = 0;
    } else if (c.outSent > c.out.size() / 2) {
        c.out.erase(0, c.outSent);
        c.outSent = 0;
    }
    if (c.unsent() > 0 || !c.closing || c.phase == Connection::Phase::linger)
        return;
    if (c.peerDone) {
        drop(c);
        return;
    }
    // Closing with unread bytes would reset the connection and could take the answer with it:
    // the answer goes first, and what still comes is read and dropped for a moment.
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Connection::Phase::linger;
    c.in.clear();
    c.request.reset();
    c.deadline = Clock::now() + m_limits.lingerTime;
}

void DesktopServer::serve(Connection& c)
{
    while (!c.gone && !c.closing) {
        if (c.phase == Connection::Phase::head) {
            const auto end = c.in.find("\r\n\r\n");
            if (end == std::string::npos || end > kMaxHead) {
                if (c.in.size() > kMaxHead)
                    refuse(c, 431);
                return;
            }
            auto request = HttpRequest::parse(std::string_view(c.in).substr(0, end));
            c.in.erase(0, end + 4);
            if (!request || request->framing == HttpRequest::Framing::invalid) {
                refuse(c, 400);
                return;
            }
            const bool queryToken = request->hasParam("token") && constantTimeEqual(request->param("token"), m_token);
            const std::size_t length = request->framing == HttpRequest::Framing::length ? request->contentLength : 0;
            const int status = screen(request->method, request->path, request->header("host"), request->header("origin"),
                                      request->header("cookie"), request->header("content-type"), length, queryToken,
                                      m_port, m_token);
            if (status != 0) {
                refuse(c, status);
                return;
            }
            c.trusted = true;
            if (request->framing == HttpRequest::Framing::none) {
                answer(c, *request);
                continue;
            }
            c.request = std::move(request);
            c.phase = Connection::Phase::body;
            c.deadline = Clock::now() + m_limits.requestTime;
            if (c.request->framing == HttpRequest::Framing::chunked)
                c.chunked = ChunkedBody(maxBody);
            else if (c.in.size() < c.request->contentLength && c.request->header("expect") == "100-continue")
                c.out += "HTTP/1.1 100 Continue\r\n\r\n";
        }
        if (c.phase != Connection::Phase::body)
            return;
        HttpRequest& request = *c.request;
        if (request.framing == HttpRequest::Framing::length) {
            if (c.in.size() < request.contentLength)
                return;
            request.body = c.in.substr(0, request.contentLength);
            c.in.erase(0, request.contentLength);
        } else {
            const auto status = c.chunked.feed(c.in, request.body);
            if (status == ChunkedBody::Status::more)
                return;
            if (status != ChunkedBody::Status::done) {
                refuse(c, status == ChunkedBody::Status::tooLarge ? 413 : 400);
                return;
            }
        }
        c.phase = Connection::Phase::head;
        const HttpRequest whole = std::move(*c.request);
        c.request.reset();
        answer(c, whole);
    }
}

void DesktopServer::refuse(Connection& c, int status)
{
    c.out += answerWith(status, "text/plain", "", true);
    c.closing = true;
    c.in.clear();
    c.request.reset();
    c.deadline = Clock::now() + (c.trusted ? m_limits.requestTime : m_limits.headTime);
    write(c);
}

void DesktopServer::answer(Connection& c, const HttpRequest& request)
{
    const bool close = !request.keepAlive;
    const auto now = Clock::now();
    c.closing = close;
    c.deadline = now + (c.in.empty() ? m_limits.keepAlive : m_limits.requestTime);
    if (request.method == "GET" && request.path == "/") {
        if (request.hasParam("token")) {
            // Trade the token in the address for a cookie the page's own requests carry, and
            // drop it from the address bar and the history.
            c.out += answerWith(303, "text/plain", "", close,
                                "Set-Cookie: " + std::string(kCookieName) + "=" + m_token +
                                    "; HttpOnly; SameSite=Strict; Path=/\r\nLocation: /\r\n");
        } else {
            c.out += answerWith(200, "text/html; charset=utf-8", PageAssets::indexHtml, close);
        }
    } else if (request.method == "GET" && request.path == "/page.css") {
        c.out += answerWith(200, "text/css; charset=utf-8", PageAssets::pageCss, close);
    } else if (request.method == "GET" && (request.path == "/favicon.svg" || request.path == "/favicon.ico")) {
        // The page names its icon; a browser that asks for the usual name gets the same picture.
        c.out += answerWith(200, "image/svg+xml", PageAssets::faviconSvg, close);
    } else if (request.method == "GET" && request.path == "/page.js") {
        c.out += answerWith(200, "text/javascript; charset=utf-8", PageAssets::pageJs, close);
    } else if (request.method == "GET" && request.path == "/events") {
        openStream(c);
        return;
    } else if (request.method == "POST" && request.path == "/ev") {
        // Applied on the main loop in arrival order; the page learns the result from the stream.
        m_main.post(m_alive.guard([this, body = request.body] {
            if (m_handlers.onEvents)
                m_handlers.onEvents(body);
        }));
        c.out += answerWith(204, "", "", close);
    } else {
        c.out += answerWith(404, "text/plain", "", close);
    }
    write(c);
}

void DesktopServer::openStream(Connection& c)
{
    auto stream = std::make_shared<Stream>();
    {
        std::lock_guard lock(m_mutex);
        if (m_streams.size() < maxStreams && !m_stopping) {
            stream->id = m_nextStream++;
            m_streams.push_back(stream);
        }
    }
    if (stream->id == 0) {
        c.out += answerWith(503, "text/plain", "", c.closing);
        write(c);
        return;
    }
    // A stream is the connection's last answer whatever the request asked; it ends with it.
    c.closing = false;
    c.phase = Connection::Phase::stream;
    c.stream = stream;
    c.in.clear();
    c.deadline = Clock::time_point::max();
    c.lastEvent = Clock::now();
    c.out += answerHead(200) + "Content-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
    write(c);
    const std::uint64_t id = stream->id;
    m_main.post(m_alive.guard([this, id] {
        if (m_handlers.onConnect)
            m_handlers.onConnect(id);
    }));
}

void DesktopServer::pumpStreams()
{
    const auto now = Clock::now();
    for (auto& c : m_connections) {
        if (c->gone || c->phase != Connection::Phase::stream)
            continue;
        std::string events;
        {
            std::lock_guard lock(m_mutex);
            events.swap(c->stream->pending);
        }
        if (events.empty() && now - c->lastEvent < kStreamKeepAlive)
            continue;
        c->out += chunk(events.empty() ? std::string_view(": keep-alive\n\n") : std::string_view(events));
        c->lastEvent = now;
        if (c->unsent() > kMaxStreamBacklog) {
            logLine("Desktop server: a page stopped reading its stream; closing it");
            drop(*c);
            continue;
        }
        write(*c);
    }
}

void DesktopServer::expire()
{
    const auto now = Clock::now();
    for (auto& c : m_connections) {
        if (!c->gone && now >= c->deadline)
            drop(*c);
    }
}

void DesktopServer::drop(Connection& c)
{
    if (c.gone)
        return;
    c.gone = true;
    ::close(c.fd);
    c.fd = -1;
    if (c.stream) {
        std::lock_guard lock(m_mutex);
        std::erase(m_streams, c.stream);
        c.stream.reset();
    }
}

} // namespace veln::web
