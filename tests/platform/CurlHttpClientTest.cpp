#include "platform/linux/CurlHttpClient.h"

#include "support/LoopbackServer.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace veln {
namespace {

using linux_platform::CurlHttpClient;
using test::LoopbackServer;

class CurlHttpClientTest : public ::testing::Test {
protected:
    // Declared in this order so that the client goes first, then the server, then the loop.
    test::TestLoop t;
    LoopbackServer server;
    std::unique_ptr<CurlHttpClient> client = std::make_unique<CurlHttpClient>();

    struct Outcome {
        int completions = 0;
        HttpResponse response;
    };

    // Waits (in real time, bounded) for the one completion and checks no second one follows.
    void await(const std::shared_ptr<Outcome>& outcome)
    {
        ASSERT_TRUE(t.loop.runUntil([&] { return outcome->completions > 0; }, Millis(15000)))
            << "no completion arrived";
        t.loop.runPending();
        EXPECT_EQ(outcome->completions, 1);
    }

    HttpCompletion recordInto(const std::shared_ptr<Outcome>& outcome)
    {
        return [outcome](HttpResponse response) {
            ++outcome->completions;
            outcome->response = std::move(response);
        };
    }

    HttpResponse send(HttpRequest request)
    {
        auto outcome = std::make_shared<Outcome>();
        client->send(std::move(request), recordInto(outcome));
        await(outcome);
        return outcome->response;
    }

    HttpRequest get(const std::string& path)
    {
        HttpRequest request;
        request.url = server.url(path);
        return request;
    }
};

TEST_F(CurlHttpClientTest, AnswersCarryStatusHeadersAndBody)
{
    server.on("GET", "/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Test", "yes");
        res.set_content("hello", "text/plain");
    });
    server.on("POST", "/api/issue", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 201;
        res.set_content("got " + req.body, "text/plain");
    });
    server.on("DELETE", "/api/telemetry", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 204;
        (void)req;
    });
    server.on("GET", "/boom", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("broken", "text/plain");
    });

    struct Case {
        const char* name;
        std::string method;
        std::string path;
        std::string body;
        int status;
        std::string responseBody;
        bool ok;
    };
    const Case cases[] = {
        {"200", "GET", "/ok", "", 200, "hello", true},
        {"404 is an answer", "GET", "/missing", "", 404, "", false},
        {"500 keeps its body", "GET", "/boom", "", 500, "broken", false},
        {"POST with JSON", "POST", "/api/issue", R"({"a":1})", 201, R"(got {"a":1})", true},
        {"DELETE with a body", "DELETE", "/api/telemetry", R"({"id":"X"})", 204, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = get(c.path);
        request.method = c.method;
        request.body = c.body;
        request.headers = {{"Content-Type", "application/json"}};
        HttpResponse response = send(request);
        EXPECT_FALSE(response.error) << toString(*response.error) << " " << response.errorDetail;
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.responseBody);
        EXPECT_EQ(response.ok(), c.ok);
        EXPECT_EQ(response.finalUrl, server.url(c.path));

        auto received = server.received();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back().method, c.method);
        EXPECT_EQ(received.back().body, c.body);
        auto type = received.back().headers.find("Content-Type");
        ASSERT_NE(type, received.back().headers.end());
        EXPECT_EQ(type->second, "application/json");
    }
    HttpResponse ok = send(get("/ok"));
    EXPECT_EQ(ok.header("x-test"), "yes");
}

TEST_F(CurlHttpClientTest, RefusedRequestsNeverLeaveAndCompleteOnTheNextTurn)
{
    struct Case {
        const char* name;
        std::string method;
        std::string url;
        HttpHeaders headers;
        HttpError expected;
    };
    const Case cases[] = {
        {"plain http to another host", "GET", "http://example.com/api/ping", {}, HttpError::insecureURL},
        {"loopback as user name", "GET", "http://127.0.0.1@example.com/", {}, HttpError::insecureURL},
        {"other scheme", "GET", "ftp://127.0.0.1/x", {}, HttpError::insecureURL},
        {"file", "GET", "file:///etc/passwd", {}, HttpError::insecureURL},
        {"not a URL", "GET", "just words", {}, HttpError::invalidURL},
        {"header injection", "GET", server.url("/ok"), {{"X-A", "1\r\nX-B: 2"}}, HttpError::invalidRequest},
        {"bad header name", "GET", server.url("/ok"), {{"X A", "1"}}, HttpError::invalidRequest},
        {"method with a space", "GET /x HTTP/1.1\r\n", server.url("/ok"), {}, HttpError::invalidRequest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto outcome = std::make_shared<Outcome>();
        HttpRequest request;
        request.method = c.method;
        request.url = c.url;
        request.headers = c.headers;
        client->send(request, recordInto(outcome));
        EXPECT_EQ(outcome->completions, 0) << "completion must not run inside send()";
        await(outcome);
        ASSERT_TRUE(outcome->response.error);
        EXPECT_EQ(toString(*outcome->response.error), toString(c.expected));
    }
    EXPECT_TRUE(server.received().empty());
}

TEST_F(CurlHttpClientTest, ASlowServerTimesOut)
{
    server.on("GET", "/slow", [&](const httplib::Request&, httplib::Response& res) {
        server.waitForGate("slow");
        res.set_content("late", "text/plain");
    });
    HttpRequest request = get("/slow");
    request.totalTimeout = Millis(300);
    HttpResponse response = send(request);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(toString(*response.error), "timedOut");
    server.openGate("slow");
}

TEST_F(CurlHttpClientTest, ATransferThatStopsDeliveringIsAbortedAsStalled)
{
    server.on("GET", "/trickle", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [&](size_t offset, httplib::DataSink& sink) {
                                             if (offset == 0)
                                                 return sink.write("0123456789", 10);
                                             server.waitForGate("trickle");
                                             sink.done();
                                             return true;
                                         });
    });
    HttpRequest request = get("/trickle");
    request.totalTimeout = Millis(20000);
    request.stall = HttpRequest::Stall{1000, Millis(300)};
    HttpResponse response = send(request);
    ASSERT_TRUE(response.error);
    EXPECT_EQ(toString(*response.error), "stalled");
    server.openGate("trickle");
}

TEST_F(CurlHttpClientTest, RedirectsAreFollowedOnlyToAllowedAddresses)
{
    LoopbackServer other;
    other.on("GET", "/landing", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("elsewhere", "text/plain");
    });
    server.on("GET", "/new", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("new", "text/plain");
    });
    auto redirect = [](int status, std::string to) {
        return [status, to](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_header("Location", to);
            res.set_content("moved", "text/plain");
        };
    };
    server.on("GET", "/old", redirect(302, "/new"));
    server.on("POST", "/form", redirect(303, "/new"));
    server.on("GET", "/away", redirect(301, "http://example.com/x"));
    server.on("GET", "/loop", redirect(302, "/loop"));
    server.on("GET", "/other", redirect(307, other.url("/landing")));

    struct Case {
        const char* name;
        std::string method;
        std::string path;
        RedirectPolicy policy;
        std::optional<HttpError> error;
        int status;
        std::string body;
        std::string finalUrl;
    };
    const Case cases[] = {
        {"relative 302", "GET", "/old", RedirectPolicy::follow, std::nullopt, 200, "new", server.url("/new")},
        {"303 after POST", "POST", "/form", RedirectPolicy::follow, std::nullopt, 200, "new", server.url("/new")},
        {"to another loopback port", "GET", "/other", RedirectPolicy::follow, std::nullopt, 200, "elsewhere",
         other.url("/landing")},
        {"to plain http elsewhere", "GET", "/away", RedirectPolicy::follow, HttpError::insecureRedirect, 0, "", ""},
        {"endless", "GET", "/loop", RedirectPolicy::follow, HttpError::tooManyRedirects, 0, "", ""},
        {"not followed", "GET", "/old", RedirectPolicy::refuse, std::nullopt, 302, "moved", server.url("/old")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request = get(c.path);
        request.method = c.method;
        request.body = c.method == "POST" ? "payload" : "";
        request.redirects = c.policy;
        request.maxRedirects = 3;
        HttpResponse response = send(request);
        if (c.error) {
            ASSERT_TRUE(response.error);
            EXPECT_EQ(toString(*response.error), toString(*c.error));
            continue;
        }
        ASSERT_FALSE(response.error) << toString(*response.error) << " " << response.errorDetail;
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.finalUrl, c.finalUrl);
    }

    // The 303 turned the POST into a GET without a body.
    bool sawGetAfterForm = false;
    auto received = server.received();
    for (std::size_t i = 0; i + 1 < received.size(); ++i)
        if (received[i].path == "/form" && received[i].method == "POST") {
            EXPECT_EQ(received[i + 1].method, "GET");
            EXPECT_EQ(received[i + 1].body, "");
            sawGetAfterForm = true;
        }
    EXPECT_TRUE(sawGetAfterForm);
    EXPECT_EQ(std::count_if(received.begin(), received.end(),
                            [](const auto& r) { return r.path == "/loop"; }),
              4);
}

TEST_F(CurlHttpClientTest, CredentialsAreNotCarriedToAnotherOrigin)
{
    LoopbackServer other;
    other.on("GET", "/landing", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    server.on("GET", "/hop", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", other.url("/landing"));
    });
    HttpRequest request = get("/hop");
    request.headers = {{"Authorization", "Bearer secret"}, {"X-Kept", "1"}};
    ASSERT_TRUE(send(request).ok());

    ASSERT_EQ(other.received().size(), 1u);
    const auto headers = other.received()[0].headers;
    EXPECT_EQ(headers.count("Authorization"), 0u);
    EXPECT_EQ(headers.count("X-Kept"), 1u);
    EXPECT_EQ(server.received()[0].headers.count("Authorization"), 1u);
}

TEST_F(CurlHttpClientTest, CancelCompletesOnceAsCancelled)
{
    server.on("GET", "/held", [&](const httplib::Request&, httplib::Response& res) {
        server.waitForGate("held");
        res.set_content("late", "text/plain");
    });
    auto outcome = std::make_shared<Outcome>();
    HttpTask task = client->send(get("/held"), recordInto(outcome));
    ASSERT_TRUE(server.waitForRequests(1)) << "the request never reached the server";
    task.cancel();
    await(outcome);
    ASSERT_TRUE(outcome->response.error);
    EXPECT_EQ(toString(*outcome->response.error), "cancelled");
    server.openGate("held");
}

TEST_F(CurlHttpClientTest, DestroyingTheClientCompletesPendingRequestsOnceAndHarmlessly)
{
    server.on("GET", "/held", [&](const httplib::Request&, httplib::Response& res) {
        server.waitForGate("held");
        res.set_content("late", "text/plain");
    });
    struct Owner {
        int answers = 0;
    };
    auto owner = std::make_shared<Owner>();
    auto calls = std::make_shared<int>(0);
    auto errors = std::make_shared<std::vector<std::string>>();
    auto completion = [weak = std::weak_ptr<Owner>(owner), calls, errors](HttpResponse response) {
        ++*calls;
        errors->push_back(response.error ? std::string(toString(*response.error)) : "none");
        if (auto alive = weak.lock())
            ++alive->answers;
    };
    client->send(get("/held"), completion);
    HttpRequest refused;
    refused.url = "http://example.com/";
    client->send(refused, completion);
    ASSERT_TRUE(server.waitForRequests(1)) << "the request never reached the server";

    owner.reset();
    client.reset();
    t.loop.runPending();
    t.loop.runPending();
    EXPECT_EQ(*calls, 2);
    std::sort(errors->begin(), errors->end());
    EXPECT_EQ(*errors, (std::vector<std::string>{"cancelled", "insecureURL"}));
    server.openGate("held");
}

TEST_F(CurlHttpClientTest, OversizedBodiesAndDeadPortsEndInErrors)
{
    server.on("GET", "/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(1000, 'x'), "text/plain");
    });
    HttpRequest big = get("/big");
    big.maxResponseBytes = 100;
    HttpResponse tooBig = send(big);
    ASSERT_TRUE(tooBig.error);
    EXPECT_EQ(toString(*tooBig.error), "responseTooLarge");

    std::string deadUrl;
    {
        LoopbackServer gone;
        deadUrl = gone.url("/x");
    }
    HttpRequest dead;
    dead.url = deadUrl;
    HttpResponse refused = send(dead);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(toString(*refused.error), "connectionFailed");
}

class CurlDownloadTest : public CurlHttpClientTest {
protected:
    struct Download {
        std::vector<DownloadProgress> progress;
        int progressAfterCompletion = 0;
        std::string written;
    };

    // Runs a download into memory and records its progress reports.
    HttpResponse download(HttpRequest request, Download& record, std::optional<std::int64_t> expected,
                          bool writerFails = false)
    {
        auto outcome = std::make_shared<Outcome>();
        DownloadOptions options;
        options.write = [&record, writerFails](std::string_view chunk) {
            if (writerFails)
                return false;
            record.written.append(chunk);
            return true;
        };
        options.progress = [&record, outcome](const DownloadProgress& p) {
            record.progress.push_back(p);
            if (outcome->completions > 0)
                ++record.progressAfterCompletion;
        };
        options.expectedLength = expected;
        client->download(std::move(request), std::move(options), recordInto(outcome));
        await(outcome);
        return outcome->response;
    }
};

TEST_F(CurlDownloadTest, StreamsTheBodyToTheWriterWithProgressBeforeTheCompletion)
{
    const std::string model(3 << 20, 'g');
    server.on("GET", "/model.gguf", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(model, "application/octet-stream");
    });
    server.on("GET", "/resolve", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "/model.gguf");
        res.set_content("redirect body must not reach the file", "text/plain");
    });

    Download record;
    HttpResponse response = download(get("/resolve"), record, std::nullopt);
    ASSERT_FALSE(response.error) << toString(*response.error);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.bodyBytes, static_cast<std::int64_t>(model.size()));
    EXPECT_TRUE(response.body.empty());
    EXPECT_TRUE(record.written == model);
    ASSERT_FALSE(record.progress.empty());
    EXPECT_EQ(record.progressAfterCompletion, 0);
    for (std::size_t i = 1; i < record.progress.size(); ++i)
        EXPECT_LE(record.progress[i - 1].receivedBytes, record.progress[i].receivedBytes);
    EXPECT_EQ(record.progress.back().receivedBytes, static_cast<std::int64_t>(model.size()));
    EXPECT_EQ(record.progress.back().expectedBytes, static_cast<std::int64_t>(model.size()));
}

TEST_F(CurlDownloadTest, AnswersThatAreNotTheFileNeverReachTheWriter)
{
    server.on("GET", "/model.gguf", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'm'), "application/octet-stream");
    });
    server.on("GET", "/chunked", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [](size_t offset, httplib::DataSink& sink) {
                                             if (offset < 3000)
                                                 return sink.write(std::string(1000, 'c').data(), 1000);
                                             sink.done();
                                             return true;
                                         });
    });

    struct Case {
        const char* name;
        std::string path;
        std::optional<std::int64_t> expected;
        bool writerFails;
        std::optional<HttpError> error;
        int status;
        std::size_t written;
    };
    const Case cases[] = {
        {"404 error page", "/missing", std::nullopt, false, std::nullopt, 404, 0},
        {"declared length differs", "/model.gguf", 4000, false, HttpError::lengthMismatch, 200, 0},
        {"chunked body longer than expected", "/chunked", 2500, false, HttpError::lengthMismatch, 200, 2000},
        {"chunked body shorter than expected", "/chunked", 4000, false, HttpError::lengthMismatch, 200, 3000},
        {"writer fails", "/model.gguf", std::nullopt, true, HttpError::writeFailed, 200, 0},
        {"expected length matches", "/model.gguf", 5000, false, std::nullopt, 200, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Download record;
        HttpResponse response = download(get(c.path), record, c.expected, c.writerFails);
        if (c.error) {
            ASSERT_TRUE(response.error);
            EXPECT_EQ(toString(*response.error), toString(*c.error));
        } else {
            EXPECT_FALSE(response.error) << toString(*response.error);
            EXPECT_EQ(response.status, c.status);
        }
        EXPECT_LE(record.written.size(), c.written + 1000);
        if (!c.error) {
            EXPECT_EQ(record.written.size(), c.written);
        }
    }
}

TEST_F(CurlDownloadTest, WritesIntoAFileDescriptor)
{
    test::TempDir dir;
    const std::string content(100000, 'f');
    server.on("GET", "/f", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(content, "application/octet-stream");
    });
    const auto path = dir / "tarno-dl.gguf";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    auto outcome = std::make_shared<Outcome>();
    DownloadOptions options;
    options.write = DownloadOptions::writeToFd(fd);
    client->download(get("/f"), std::move(options), recordInto(outcome));
    await(outcome);
    ::close(fd);
    EXPECT_TRUE(outcome->response.ok());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream got;
    got << in.rdbuf();
    EXPECT_TRUE(got.str() == content);
}

} // namespace
} // namespace veln
