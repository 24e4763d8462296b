#include "platform/linux/CurlHttpClient.h"

#include "base/MainLoop.h"
#include "platform/HttpUrlPolicy.h"

#include <algorithm>
#include <cctype>
#include <mutex>

namespace veln::linux_platform {

namespace {

using Steady = std::chrono::steady_clock;

// How often the worker looks at cancels, stalls and deadlines while transfers run.
constexpr int kPollMs = 20;
constexpr auto kProgressInterval = Millis(100);
// The body of a failed download is kept only as far as a diagnostic needs it.
constexpr std::size_t kErrorBodyCap = 64 * 1024;

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x))
                   == std::tolower(static_cast<unsigned char>(y));
           });
}

// scheme://host:port of a URL, lower-cased by curl; empty when it cannot be parsed.
std::string originOf(const std::string& url)
{
    CURLU* handle = curl_url();
    if (!handle)
        return {};
    std::string origin;
    if (curl_url_set(handle, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        curl_url_get(handle, CURLUPART_SCHEME, &scheme, 0);
        curl_url_get(handle, CURLUPART_HOST, &host, 0);
        curl_url_get(handle, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
        if (scheme && host)
            origin = std::string(scheme) + "://" + host + ":" + (port ? port : "");
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(handle);
    return origin;
}

bool isRedirectStatus(long code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

} // namespace

struct CurlHttpClient::Transfer {
    HttpRequest request;
    HttpCompletion completion;
    std::optional<DownloadOptions> download;
    std::shared_ptr<HttpTask::State> state = std::make_shared<HttpTask::State>();
    MainLoop* loop = nullptr;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string url;
    std::string method;
    bool sendBody = true;
    // Credentials are not carried to another origin by a redirect.
    bool dropCredentials = false;
    int redirects = 0;
    std::optional<Steady::time_point> deadline;

    HttpResponse response;
    bool discarding = false;
    bool bodyToWriter = false;
    bool writerFailed = false;
    bool tooLarge = false;
    bool lengthMismatch = false;
    std::optional<std::int64_t> contentLength;

    Steady::time_point windowStart;
    std::int64_t windowBytes = 0;
    Steady::time_point lastProgress;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    ~Transfer() { releaseHandle(nullptr); }

    void releaseHandle(CURLM* multi)
    {
        if (easy) {
            if (multi)
                curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (headerList) {
            curl_slist_free_all(headerList);
            headerList = nullptr;
        }
    }

    std::optional<std::int64_t> expectedBytes() const
    {
        if (download && download->expectedLength)
            return download->expectedLength;
        return contentLength;
    }

    void postProgress()
    {
        if (!download || !download->progress)
            return;
        lastProgress = Steady::now();
        DownloadProgress progress{response.bodyBytes, expectedBytes()};
        loop->post([report = download->progress, progress] { report(progress); });
    }

    void headersDone()
    {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        response.status = static_cast<int>(code);
        if (code >= 100 && code < 200)
            return;
        const bool redirect = isRedirectStatus(code) && request.redirects == RedirectPolicy::follow
            && response.header("Location").has_value();
        discarding = redirect;
        bodyToWriter = download && !redirect && code >= 200 && code <= 299;
        curl_off_t length = -1;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK
            && length >= 0)
            contentLength = length;
        if (bodyToWriter && download->expectedLength && contentLength
            && *contentLength != *download->expectedLength)
            lengthMismatch = true;
        // A download's error page is capped on its own; any other body that announces more than
        // the limit is refused before a byte of it is taken.
        if ((bodyToWriter || (!download && !discarding)) && contentLength && *contentLength > request.maxResponseBytes)
            tooLarge = true;
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        t->windowBytes += static_cast<std::int64_t>(n);
        std::string_view line = trim(std::string_view(data, n));
        if (line.rfind("HTTP/", 0) == 0) {
            t->response.headers.clear();
            t->discarding = false;
            t->bodyToWriter = false;
            t->contentLength.reset();
        } else if (line.empty()) {
            t->headersDone();
            if (t->lengthMismatch || t->tooLarge)
                return 0;
        } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
            t->response.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                             std::string(trim(line.substr(colon + 1))));
        }
        return n;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user)
    {
        auto* t = static_cast<Transfer*>(user);
        const std::size_t n = size * count;
        t->windowBytes += static_cast<std::int64_t>(n);
        if (t->discarding)
            return n;
        if (t->bodyToWriter) {
            const auto& expected = t->download->expectedLength;
            if (expected && t->response.bodyBytes + static_cast<std::int64_t>(n) > *expected) {
                t->lengthMismatch = true;
                return 0;
            }
            if (t->response.bodyBytes + static_cast<std::int64_t>(n) > t->request.maxResponseBytes) {
                t->tooLarge = true;
                return 0;
            }
            if (!t->download->write(std::string_view(data, n))) {
                t->writerFailed = true;
                return 0;
            }
            t->response.bodyBytes += static_cast<std::int64_t>(n);
            if (Steady::now() - t->lastProgress >= kProgressInterval)
                t->postProgress();
            return n;
        }
        if (t->download) {
            const std::size_t room = kErrorBodyCap - std::min(kErrorBodyCap, t->response.body.size());
            t->response.body.append(data, std::min(room, n));
            t->response.bodyBytes += static_cast<std::int64_t>(n);
            return n;
        }
        if (static_cast<std::int64_t>(t->response.body.size() + n) > t->request.maxResponseBytes) {
            t->tooLarge = true;
            return 0;
        }
        t->response.body.append(data, n);
        t->response.bodyBytes += static_cast<std::int64_t>(n);
        return n;
    }

    // Prepares a fresh handle for the current URL and method; false when libcurl refuses.
    bool prepareHop()
    {
        easy = curl_easy_init();
        if (!easy)
            return false;
        response = HttpResponse{};
        discarding = bodyToWriter = false;
        contentLength.reset();
        errorBuffer[0] = '\0';

        bool ok = true;
        auto set = [&](CURLcode code) { ok = ok && code == CURLE_OK; };
        set(curl_easy_setopt(easy, CURLOPT_URL, url.c_str()));
        set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
        set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
        set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L));
        set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
        // Talk to this computer directly even when a proxy is configured.
        set(curl_easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.0/8,::1"));
        set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer));
        set(curl_easy_setopt(easy, CURLOPT_PRIVATE, this));
        set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::onBody));
        set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this));
        set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::onHeader));
        set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this));
        set(curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(std::max<Millis::rep>(1, request.connectTimeout.count()))));
        if (deadline) {
            auto left = std::chrono::duration_cast<Millis>(*deadline - Steady::now()).count();
            set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<Millis::rep>(1, left))));
        }

        const bool withBody = sendBody && method != "GET" && method != "HEAD"
            && (method == "POST" || !request.body.empty());
        if (method == "GET") {
            set(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
        } else if (method == "HEAD") {
            set(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L));
        } else if (method != "POST") {
            set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str()));
        }
        if (withBody) {
            set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                                 static_cast<curl_off_t>(request.body.size())));
            set(curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, request.body.c_str()));
        }

        for (const auto& [name, value] : request.headers) {
            if (dropCredentials
                && (equalsIgnoringCase(name, "Authorization") || equalsIgnoringCase(name, "Cookie")))
                continue;
            std::string line = name + ": " + value;
            curl_slist* grown = curl_slist_append(headerList, line.c_str());
            if (!grown)
                return false;
            headerList = grown;
        }
        if (withBody) {
            // No "100 Continue" round trip before small bodies.
            if (curl_slist* grown = curl_slist_append(headerList, "Expect:"))
                headerList = grown;
        }
        if (headerList)
            set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList));
        windowStart = Steady::now();
        windowBytes = 0;
        return ok;
    }
};

CurlHttpClient::CurlHttpClient()
{
    initCurlOnce();
    m_multi = curl_multi_init();
    m_worker = std::thread([this] { run(); });
}

CurlHttpClient::~CurlHttpClient()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_multi)
        curl_multi_wakeup(m_multi);
    m_worker.join();
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

HttpTask CurlHttpClient::send(HttpRequest request, HttpCompletion completion)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    return start(std::move(transfer));
}

HttpTask CurlHttpClient::download(HttpRequest request, DownloadOptions options,
                                  HttpCompletion completion)
{
    auto transfer = std::make_unique<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    if (!options.write)
        options.write = [](std::string_view) { return true; };
    transfer->download = std::move(options);
    return start(std::move(transfer));
}

HttpTask CurlHttpClient::start(std::unique_ptr<Transfer> transfer)
{
    transfer->loop = &MainLoop::main();
    HttpTask task(transfer->state);
    if (auto refused = validateRequest(transfer->request); refused || !m_multi) {
        HttpResponse response;
        response.error = refused.value_or(HttpError::transferFailed);
        transfer->loop->post([completion = std::move(transfer->completion), response]() {
            completion(response);
        });
        return task;
    }
    transfer->url = transfer->request.url;
    transfer->method = transfer->request.method;
    if (transfer->request.totalTimeout.count() > 0)
        transfer->deadline = Steady::now() + transfer->request.totalTimeout;
    {
        std::lock_guard lock(m_mutex);
        m_incoming.push_back(std::move(transfer));
    }
    m_wake.notify_all();
    curl_multi_wakeup(m_multi);
    return task;
}

void CurlHttpClient::run()
{
    std::vector<std::unique_ptr<Transfer>> active;

    auto finish = [&](Transfer& t, std::optional<HttpError> error) {
        t.releaseHandle(m_multi);
        t.response.error = error;
        if (error && t.errorBuffer[0] != '\0')
            t.response.errorDetail = t.errorBuffer;
        if (!error && t.bodyToWriter)
            t.postProgress();
        t.loop->post([completion = std::move(t.completion), response = std::move(t.response)]() {
            completion(response);
        });
    };
    auto drop = [&](Transfer* t) {
        active.erase(std::remove_if(active.begin(), active.end(),
                                    [t](const auto& p) { return p.get() == t; }),
                     active.end());
    };
    auto begin = [&](Transfer& t) -> bool {
        if (!t.prepareHop() || curl_multi_add_handle(m_multi, t.easy) != CURLM_OK) {
            finish(t, HttpError::transferFailed);
            return false;
        }
        return true;
    };

    // A finished hop: follow a redirect, or hand the answer or the error back.
    auto complete = [&](Transfer& t, CURLcode code) -> bool {
        if (code == CURLE_OK && t.discarding) {
            char* location = nullptr;
            curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
            if (location) {
                const std::string next(location);
                const long status = t.response.status;
                if (++t.redirects > t.request.maxRedirects) {
                    finish(t, HttpError::tooManyRedirects);
                    return true;
                }
                if (HttpUrlPolicy::check(next) != HttpUrlPolicy::Verdict::allowed) {
                    finish(t, HttpError::insecureRedirect);
                    return true;
                }
                if (originOf(next) != originOf(t.url))
                    t.dropCredentials = true;
                if ((status == 303 && t.method != "HEAD") || ((status == 301 || status == 302) && t.method == "POST")) {
                    t.method = "GET";
                    t.sendBody = false;
                }
                t.url = next;
                t.releaseHandle(m_multi);
                return !begin(t);
            }
        }
        switch (code) {
        case CURLE_OK:
            t.response.finalUrl = t.url;
            if (t.bodyToWriter && t.download->expectedLength
                && t.response.bodyBytes != *t.download->expectedLength)
                finish(t, HttpError::lengthMismatch);
            else
                finish(t, std::nullopt);
            break;
        case CURLE_OPERATION_TIMEDOUT:
            finish(t, HttpError::timedOut);
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            finish(t, HttpError::connectionFailed);
            break;
        case CURLE_WRITE_ERROR:
            finish(t, t.writerFailed ? HttpError::writeFailed
                      : t.tooLarge   ? HttpError::responseTooLarge
                      : t.lengthMismatch ? HttpError::lengthMismatch
                                         : HttpError::transferFailed);
            break;
        default:
            if (t.errorBuffer[0] == '\0')
                t.response.errorDetail = curl_easy_strerror(code);
            finish(t, HttpError::transferFailed);
            break;
        }
        return true;
    };

    for (;;) {
        std::deque<std::unique_ptr<Transfer>> incoming;
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            if (active.empty())
                m_wake.wait(lock, [&] { return m_stopping || !m_incoming.empty(); });
            incoming.swap(m_incoming);
            stopping = m_stopping;
        }
        if (stopping) {
            for (auto& t : active)
                finish(*t, HttpError::cancelled);
            for (auto& t : incoming)
                finish(*t, HttpError::cancelled);
            return;
        }
        for (auto& t : incoming) {
            if (t->state->cancelled.load())
                finish(*t, HttpError::cancelled);
            else if (begin(*t))
                active.push_back(std::move(t));
        }

        int running = 0;
        curl_multi_perform(m_multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &queued)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            char* owner = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &owner);
            auto* t = reinterpret_cast<Transfer*>(owner);
            const CURLcode code = msg->data.result;
            if (complete(*t, code))
                drop(t);
        }

        const auto now = Steady::now();
        std::vector<std::pair<Transfer*, HttpError>> ended;
        for (auto& t : active) {
            if (t->state->cancelled.load()) {
                ended.emplace_back(t.get(), HttpError::cancelled);
            } else if (t->deadline && now >= *t->deadline + Millis(kPollMs)) {
                ended.emplace_back(t.get(), HttpError::timedOut);
            } else if (const auto& stall = t->request.stall; stall && now - t->windowStart >= stall->window) {
                const double seconds = std::chrono::duration<double>(now - t->windowStart).count();
                if (static_cast<double>(t->windowBytes) < static_cast<double>(stall->minBytesPerSecond) * seconds)
                    ended.emplace_back(t.get(), HttpError::stalled);
                t->windowStart = now;
                t->windowBytes = 0;
            }
        }
        for (auto [t, error] : ended) {
            finish(*t, error);
            drop(t);
        }

        if (!active.empty())
            curl_multi_poll(m_multi, nullptr, 0, kPollMs, nullptr);
    }
}

} // namespace veln::linux_platform
