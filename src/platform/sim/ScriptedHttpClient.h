// An HTTP client whose answers a test scripts: fixed responses per URL or a handler, answered on
// the next turn of the main loop or held until the test delivers them. It applies the same
// address policy as the real client and records every request. Main thread.
#pragma once

#include "platform/HttpClient.h"

#include <deque>
#include <map>

namespace veln::sim {

class ScriptedHttpClient final : public HttpClient {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    ScriptedHttpClient() = default;
    // Requests still held complete as `cancelled`.
    ~ScriptedHttpClient() override;

    // Answers every request for exactly this URL.
    void respond(const std::string& url, HttpResponse response);
    // Answers what no URL matched; without one such requests fail with connectionFailed.
    void setFallback(Handler handler);
    // While held, requests wait for deliverAll().
    void setHeld(bool held) { m_held = held; }
    // Posts the answers of the held requests in order; answers how many.
    std::size_t deliverAll();

    const std::vector<HttpRequest>& requests() const { return m_requests; }
    std::size_t heldCount() const { return m_pending.size(); }

    HttpTask send(HttpRequest request, HttpCompletion completion) override;
    HttpTask download(HttpRequest request, DownloadOptions options,
                      HttpCompletion completion) override;

private:
    struct Pending {
        HttpRequest request;
        std::optional<DownloadOptions> download;
        HttpCompletion completion;
        std::shared_ptr<HttpTask::State> state;
    };

    HttpTask start(Pending pending);
    HttpResponse answer(const HttpRequest& request) const;
    // Builds the final response for one request, streaming a download's body to its writer.
    static HttpResponse finish(Pending& pending, HttpResponse response);
    void post(Pending pending, std::optional<HttpResponse> response);

    std::map<std::string, HttpResponse> m_routes;
    Handler m_fallback;
    bool m_held = false;
    std::vector<HttpRequest> m_requests;
    std::deque<Pending> m_pending;
};

} // namespace veln::sim
