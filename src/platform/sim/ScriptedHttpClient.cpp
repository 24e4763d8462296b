#include "platform/sim/ScriptedHttpClient.h"

#include "base/MainLoop.h"

#include <algorithm>

namespace veln::sim {

ScriptedHttpClient::~ScriptedHttpClient()
{
    HttpResponse cancelled;
    cancelled.error = HttpError::cancelled;
    for (auto& pending : m_pending)
        post(std::move(pending), cancelled);
}

void ScriptedHttpClient::respond(const std::string& url, HttpResponse response)
{
    m_routes[url] = std::move(response);
}

void ScriptedHttpClient::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

std::size_t ScriptedHttpClient::deliverAll()
{
    std::deque<Pending> pending;
    pending.swap(m_pending);
    for (auto& p : pending)
        post(std::move(p), std::nullopt);
    return pending.size();
}

HttpTask ScriptedHttpClient::send(HttpRequest request, HttpCompletion completion)
{
    return start({std::move(request), std::nullopt, std::move(completion),
                  std::make_shared<HttpTask::State>()});
}

HttpTask ScriptedHttpClient::download(HttpRequest request, DownloadOptions options,
                                      HttpCompletion completion)
{
    return start({std::move(request), std::move(options), std::move(completion),
                  std::make_shared<HttpTask::State>()});
}

HttpTask ScriptedHttpClient::start(Pending pending)
{
    HttpTask task(pending.state);
    m_requests.push_back(pending.request);
    if (auto refused = validateRequest(pending.request)) {
        HttpResponse response;
        response.error = refused;
        post(std::move(pending), response);
    } else if (m_held) {
        m_pending.push_back(std::move(pending));
    } else {
        post(std::move(pending), std::nullopt);
    }
    return task;
}

HttpResponse ScriptedHttpClient::answer(const HttpRequest& request) const
{
    if (auto it = m_routes.find(request.url); it != m_routes.end())
        return it->second;
    if (m_fallback)
        return m_fallback(request);
    HttpResponse response;
    response.error = HttpError::connectionFailed;
    return response;
}

void ScriptedHttpClient::post(Pending pending, std::optional<HttpResponse> response)
{
    // The answer is decided when the task runs, so a cancel before then is honoured.
    if (!response)
        response = answer(pending.request);
    MainLoop::main().post([p = std::make_shared<Pending>(std::move(pending)), r = std::move(*response)] {
        HttpResponse out;
        if (p->state->cancelled.load() && !r.error)
            out.error = HttpError::cancelled;
        else
            out = finish(*p, r);
        p->completion(std::move(out));
    });
}

HttpResponse ScriptedHttpClient::finish(Pending& pending, HttpResponse response)
{
    if (response.finalUrl.empty() && !response.error)
        response.finalUrl = pending.request.url;
    if (response.error)
        return response;
    const bool streamed = pending.download && response.status >= 200 && response.status <= 299;
    if ((streamed || !pending.download) && std::int64_t(response.body.size()) > pending.request.maxResponseBytes) {
        response.error = HttpError::responseTooLarge;
        response.body.clear();
        return response;
    }
    if (!pending.download)
        return response;
    if (response.status < 200 || response.status > 299) {
        response.bodyBytes = static_cast<std::int64_t>(response.body.size());
        return response;
    }
    auto& options = *pending.download;
    const std::string body = std::move(response.body);
    response.body.clear();
    response.bodyBytes = 0;
    const std::optional<std::int64_t> expected =
        options.expectedLength ? options.expectedLength : std::optional<std::int64_t>(body.size());
    // Four chunks, each followed by a progress report, as a slow transfer would arrive.
    const std::size_t chunk = std::max<std::size_t>(1, (body.size() + 3) / 4);
    for (std::size_t at = 0; at < body.size(); at += chunk) {
        std::string_view piece = std::string_view(body).substr(at, chunk);
        if (options.write && !options.write(piece)) {
            response.error = HttpError::writeFailed;
            return response;
        }
        response.bodyBytes += static_cast<std::int64_t>(piece.size());
        if (options.progress)
            options.progress(DownloadProgress{response.bodyBytes, expected});
    }
    if (options.expectedLength && response.bodyBytes != *options.expectedLength)
        response.error = HttpError::lengthMismatch;
    return response;
}

} // namespace veln::sim
