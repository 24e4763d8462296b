#include "platform/web/DesktopServer.h"

#include "base/DebugLog.h"
#include "platform/web/PageAssets.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace veln::web {

namespace {

constexpr const char* kCookieName = "veln_session";
// A comment line on an idle stream keeps proxies and the browser from timing it out.
constexpr auto kKeepAlive = std::chrono::seconds(15);
// How often an idle stream checks that its page is still there, so a closed tab frees its slot.
constexpr auto kAliveCheck = std::chrono::milliseconds(500);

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

void securityHeaders(httplib::Response& res)
{
    // Pictures the program makes itself (a copied image's preview) arrive inline as data
    // addresses; a data address can only be drawn as an image, never run.
    res.set_header("Content-Security-Policy", "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cache-Control", "no-store");
}

} // namespace

DesktopServer::DesktopServer(Handlers handlers)
    : m_handlers(std::move(handlers))
    , m_main(MainLoop::main().poster())
{
}

DesktopServer::~DesktopServer()
{
    stop();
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
    m_server = std::make_unique<httplib::Server>();
    // Each open stream holds a thread; the rest serve the page and its posts.
    m_server->new_task_queue = [] { return new httplib::ThreadPool(maxStreams + 4); };
    m_server->set_tcp_nodelay(true);
    m_server->set_payload_max_length(maxBody);
    m_server->set_keep_alive_timeout(30);
    // The page posts every key on one connection; a new connection per few keys costs milliseconds.
    m_server->set_keep_alive_max_count(100000);
    routes();
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        logLine("Desktop server: could not bind a loopback port");
        return false;
    }
    m_listenEnded = false;
    m_thread = std::thread([this] {
        m_server->listen_after_bind();
        m_listenEnded = true;
    });
    return true;
}

void DesktopServer::stop()
{
    if (!m_server)
        return;
    m_stopping = true;
    {
        // Streams first: a stream waiting for its next message would otherwise hold stop().
        std::lock_guard lock(m_mutex);
        for (auto& stream : m_streams)
            stream->closed = true;
    }
    m_wake.notify_all();
    // The server ends only a loop that has begun: stopped before its thread got there (a quit
    // request right at launch), it would accept for ever and hold the join below.
    while (m_thread.joinable() && !m_server->is_running() && !m_listenEnded)
        std::this_thread::yield();
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
    m_server.reset();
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
            stream->queue.push_back(message);
    }
    m_wake.notify_all();
}

void DesktopServer::sendTo(std::uint64_t id, const std::string& message)
{
    {
        std::lock_guard lock(m_mutex);
        for (auto& stream : m_streams) {
            if (stream->id == id)
                stream->queue.push_back(message);
        }
    }
    m_wake.notify_all();
}

std::size_t DesktopServer::openStreams() const
{
    std::lock_guard lock(m_mutex);
    return m_streams.size();
}

DesktopServer::Wait DesktopServer::nextMessage(const std::shared_ptr<Stream>& stream, std::string& message)
{
    std::unique_lock lock(m_mutex);
    m_wake.wait_for(lock, kAliveCheck, [&] { return stream->closed || !stream->queue.empty(); });
    if (stream->closed)
        return Wait::closed;
    if (stream->queue.empty())
        return Wait::idle;
    message.clear();
    while (!stream->queue.empty()) {
        message += "data: " + stream->queue.front() + "\n\n";
        stream->queue.pop_front();
    }
    return Wait::message;
}

void DesktopServer::closeStream(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_streams, [id](const auto& s) { return s->id == id; });
}

void DesktopServer::routes()
{
    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        securityHeaders(res);
        const bool queryToken = req.has_param("token") && constantTimeEqual(req.get_param_value("token"), m_token);
        std::size_t length = 0;
        if (req.has_header("Content-Length"))
            length = static_cast<std::size_t>(std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10));
        const int status = screen(req.method, req.path, req.get_header_value("Host"), req.get_header_value("Origin"),
                                  req.get_header_value("Cookie"), req.get_header_value("Content-Type"), length,
                                  queryToken, m_port, m_token);
        if (status == 0)
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = status;
        res.set_content("", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });

    m_server->Get("/", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("token")) {
            // Trade the token in the address for a cookie the page's own requests carry, and
            // drop it from the address bar and the history.
            res.set_header("Set-Cookie", std::string(kCookieName) + "=" + m_token + "; HttpOnly; SameSite=Strict; Path=/");
            res.set_redirect("/", 303);
            return;
        }
        res.set_content(std::string(PageAssets::indexHtml), "text/html; charset=utf-8");
    });
    m_server->Get("/page.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(PageAssets::pageCss), "text/css; charset=utf-8");
    });
    // The page names its icon; a browser that asks for the usual name gets the same picture.
    for (const char* icon : {"/favicon.svg", "/favicon.ico"}) {
        m_server->Get(icon, [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(PageAssets::faviconSvg), "image/svg+xml");
        });
    }
    m_server->Get("/page.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(PageAssets::pageJs), "text/javascript; charset=utf-8");
    });

    m_server->Get("/events", [this](const httplib::Request&, httplib::Response& res) {
        auto stream = std::make_shared<Stream>();
        {
            std::lock_guard lock(m_mutex);
            if (m_streams.size() >= maxStreams || m_stopping) {
                res.status = 503;
                return;
            }
            stream->id = m_nextStream++;
            m_streams.push_back(stream);
        }
        const std::uint64_t id = stream->id;
        m_main.post(m_alive.guard([this, id] {
            if (m_handlers.onConnect)
                m_handlers.onConnect(id);
        }));
        res.set_header("Cache-Control", "no-store");
        auto lastWrite = std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, stream, lastWrite](std::size_t, httplib::DataSink& sink) {
                // Called again as long as it answers true; each call waits one slice at most.
                std::string message;
                const Wait wait = nextMessage(stream, message);
                if (wait == Wait::closed || !sink.is_writable())
                    return false;
                if (wait == Wait::idle) {
                    if (std::chrono::steady_clock::now() - *lastWrite < kKeepAlive)
                        return true;
                    message = ": keep-alive\n\n";
                }
                *lastWrite = std::chrono::steady_clock::now();
                return sink.write(message.data(), message.size());
            },
            [this, id](bool) { closeStream(id); });
    });

    m_server->Post("/ev", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.body.size() > maxBody) {
            res.status = 413;
            return;
        }
        // Applied on the main loop in arrival order; the page learns the result from the stream.
        m_main.post(m_alive.guard([this, body = req.body] {
            if (m_handlers.onEvents)
                m_handlers.onEvents(body);
        }));
        res.status = 204;
    });
}

} // namespace veln::web
