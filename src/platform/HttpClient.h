// HTTP requests run off the main thread, with every completion posted to the main loop exactly
// once: on an answer, an error, a time-out, a stall, a cancel, or the client's destruction.
// HTTPS is required except to this computer, for the first address and every redirect.
// Linux runs libcurl on a worker thread; the simulation answers scripted responses. Start requests
// on the main thread; the client must be destroyed before the main loop it posts to.
#pragma once

#include "base/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veln {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

enum class RedirectPolicy { follow, refuse };

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    Millis connectTimeout{15000};
    // For the whole exchange including redirects; zero means none.
    Millis totalTimeout{60000};
    // Abort when fewer than minBytesPerSecond arrive, on average, over each `window`.
    struct Stall {
        std::int64_t minBytesPerSecond = 1;
        Millis window{30000};
    };
    std::optional<Stall> stall;
    RedirectPolicy redirects = RedirectPolicy::follow;
    int maxRedirects = 10;
    // A body larger than this ends the request with responseTooLarge, whether it is kept in memory
    // or streamed to a download's writer; an announced length beyond it ends the request before
    // any of the body is taken.
    std::int64_t maxResponseBytes = 16 << 20;
};

enum class HttpError {
    invalidURL,
    invalidRequest,
    insecureURL,
    insecureRedirect,
    tooManyRedirects,
    connectionFailed,
    timedOut,
    stalled,
    cancelled,
    responseTooLarge,
    writeFailed,
    lengthMismatch,
    transferFailed,
};

std::string_view toString(HttpError error);
std::optional<HttpError> httpErrorFromString(std::string_view name);
std::string_view description(HttpError error);

struct HttpResponse {
    // Set when no complete answer arrived; a 404 is an answer, not an error.
    std::optional<HttpError> error;
    // The transport's own words, for diagnostics.
    std::string errorDetail;
    int status = 0;
    // Of the final response; names as the server sent them.
    HttpHeaders headers;
    // Empty for downloads that succeeded: their body went to the writer.
    std::string body;
    std::string finalUrl;
    std::int64_t bodyBytes = 0;

    // An answer with a status from 200 to 299.
    bool ok() const { return !error && status >= 200 && status <= 299; }
    // The first header of that name, compared without case.
    std::optional<std::string> header(std::string_view name) const;
};

using HttpCompletion = std::function<void(HttpResponse)>;

// Why a request must not be sent: an address outside the policy, or a method or header that could
// smuggle extra lines into the request. Nothing when it may go.
std::optional<HttpError> validateRequest(const HttpRequest& request);

struct DownloadProgress {
    std::int64_t receivedBytes = 0;
    // From the caller's expected length, else the server's Content-Length; nothing when unknown.
    std::optional<std::int64_t> expectedBytes;
};

struct DownloadOptions {
    // Receives the body of a 2xx answer on the transfer's thread; false aborts with writeFailed.
    std::function<bool(std::string_view chunk)> write;
    // Posted to the main loop, at most about ten times a second, always before the completion.
    std::function<void(const DownloadProgress&)> progress;
    // When set, a body of any other length ends in lengthMismatch.
    std::optional<std::int64_t> expectedLength;

    // A writer that appends every chunk to an open file descriptor.
    static std::function<bool(std::string_view)> writeToFd(int fd);
};

// A started request. Copies refer to the same request; dropping them does not cancel it.
class HttpTask {
public:
    struct State {
        std::atomic<bool> cancelled{false};
    };

    HttpTask() = default;
    explicit HttpTask(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    // Any thread. The completion then arrives with `cancelled`, unless it was already on its way.
    void cancel() const
    {
        if (m_state)
            m_state->cancelled.store(true);
    }
    bool isCancelled() const { return m_state && m_state->cancelled.load(); }

private:
    std::shared_ptr<State> m_state;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;

    // The response body is collected in memory (up to maxResponseBytes).
    virtual HttpTask send(HttpRequest request, HttpCompletion completion) = 0;
    // The body of a 2xx answer streams to options.write; other answers keep theirs in `body`.
    virtual HttpTask download(HttpRequest request, DownloadOptions options,
                              HttpCompletion completion) = 0;
};

} // namespace veln
