#include "support/LoopbackServer.h"

#include <stdexcept>

namespace veln::test {

LoopbackServer::LoopbackServer()
{
    auto forward = [this](const httplib::Request& request, httplib::Response& response) {
        dispatch(request, response);
    };
    m_server.Get(".*", forward);
    m_server.Post(".*", forward);
    m_server.Put(".*", forward);
    m_server.Patch(".*", forward);
    m_server.Delete(".*", forward);
    // One request per connection: an idle keep-alive connection would hold stop() for seconds.
    m_server.set_keep_alive_max_count(1);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("loopback server: could not bind 127.0.0.1");
    // The socket already listens; connections wait in its backlog until the thread accepts them.
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() is ignored until the accept loop has started; a server dropped unused would
    // otherwise never stop. The loop starts at once, so this spins only briefly.
    while (!m_server.is_running())
        std::this_thread::yield();
}

LoopbackServer::~LoopbackServer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_gateChanged.notify_all();
    m_server.stop();
    m_thread.join();
}

std::string LoopbackServer::url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + path;
}

void LoopbackServer::on(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers[{method, path}] = std::move(handler);
}

std::vector<LoopbackServer::Received> LoopbackServer::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool LoopbackServer::waitForRequests(std::size_t count)
{
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, std::chrono::seconds(15), [&] { return m_received.size() >= count; });
}

bool LoopbackServer::waitForGate(const std::string& name)
{
    std::unique_lock lock(m_mutex);
    // Bounded so that a forgotten gate fails the test instead of hanging it.
    m_gateChanged.wait_for(lock, std::chrono::seconds(30), [&] { return m_stopping || m_gates[name]; });
    return m_gates[name];
}

void LoopbackServer::openGate(const std::string& name)
{
    {
        std::lock_guard lock(m_mutex);
        m_gates[name] = true;
    }
    m_gateChanged.notify_all();
}

void LoopbackServer::dispatch(const httplib::Request& request, httplib::Response& response)
{
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        m_received.push_back({request.method, request.path, request.headers, request.body});
        m_arrived.notify_all();
        auto it = m_handlers.find({request.method, request.path});
        if (it != m_handlers.end())
            handler = it->second;
    }
    if (handler)
        handler(request, response);
    else
        response.status = 404;
}

} // namespace veln::test
