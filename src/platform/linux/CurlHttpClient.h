// The HTTP client on Linux: one worker thread drives every transfer through a libcurl multi
// handle. Redirects are followed here, one hop at a time, so that each target passes the address
// policy before anything is sent to it. Completions and progress are posted to the main loop that
// was installed when the request started. Owned by the Platform bundle; start requests on main.
#pragma once

#include "platform/HttpClient.h"

#include <curl/curl.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace veln::linux_platform {

class CurlHttpClient final : public HttpClient {
public:
    CurlHttpClient();
    // Aborts every transfer; their completions are posted as `cancelled`.
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    HttpTask send(HttpRequest request, HttpCompletion completion) override;
    HttpTask download(HttpRequest request, DownloadOptions options,
                      HttpCompletion completion) override;

    struct Transfer;

private:
    HttpTask start(std::unique_ptr<Transfer> transfer);
    void run();

    CURLM* m_multi = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<Transfer>> m_incoming;
    bool m_stopping = false;
    // Last: the worker starts once everything above exists.
    std::thread m_worker;
};

} // namespace veln::linux_platform
