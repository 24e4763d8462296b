// The HTTP client against a server that does not play by the rules: endless headers, an absurd
// chunk length, a body longer than announced or than allowed, a body cut off, a server that goes
// quiet. Each
// request ends with one clear answer within its time-out, and memory stays bounded.
#include "platform/linux/CurlHttpClient.h"

#include "support/HostileServer.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <chrono>

namespace veln {
namespace {

using linux_platform::CurlHttpClient;
using test::HostileServer;

struct Exchange {
    std::optional<HttpResponse> response;
    std::chrono::steady_clock::duration took{};
    // Body bytes a download handed to its writer.
    std::size_t written = 0;
};

// One request against a server running `script`; waits (in real time, bounded) for its answer.
Exchange exchange(const HostileServer::Script& script, HttpRequest request, bool download = false)
{
    test::TestLoop t;
    HostileServer server(script);
    auto client = std::make_unique<CurlHttpClient>();
    request.url = server.url("/file");
    Exchange out;
    const auto start = std::chrono::steady_clock::now();
    auto done = [&](HttpResponse response) {
        out.response = std::move(response);
        out.took = std::chrono::steady_clock::now() - start;
    };
    if (download) {
        DownloadOptions options;
        options.write = [&out](std::string_view chunk) {
            out.written += chunk.size();
            return true;
        };
        client->download(std::move(request), std::move(options), done);
    } else {
        client->send(std::move(request), done);
    }
    EXPECT_TRUE(t.loop.runUntil([&] { return out.response.has_value(); }, Millis(20000))) << "no answer";
    client.reset();
    return out;
}

const std::string kOk = "HTTP/1.1 200 OK\r\n";

TEST(CurlHttpClientHostileServerTest, EachMisbehaviourEndsInOneClearAnswerWithinTheTimeOut)
{
    struct Case {
        const char* name;
        HostileServer::Script script;
        bool download;
        std::optional<HttpError> error; // nothing: an answer
        std::string body;               // of an answer
        std::size_t writtenAtMost = 1 << 20; // of a download
    };
    const std::vector<Case> cases = {
        {"endless headers",
         [](HostileServer::Connection& c) {
             if (!c.send(kOk))
                 return;
             const std::string header = "X-Filler: " + std::string(1000, 'h') + "\r\n";
             while (c.send(header)) {
             }
         },
         false, HttpError::transferFailed, ""},
        {"one endless header line",
         [](HostileServer::Connection& c) {
             if (!c.send(kOk + "X-Filler: "))
                 return;
             const std::string filler(4096, 'h');
             while (c.send(filler)) {
             }
         },
         false, HttpError::transferFailed, ""},
        {"a chunk length no body can have",
         [](HostileServer::Connection& c) {
             c.send(kOk + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFFFF\r\n" + std::string(1000, 'c'));
         },
         false, HttpError::transferFailed, ""},
        {"a huge chunk streamed to a download stops at the size limit",
         [](HostileServer::Connection& c) {
             if (!c.send(kOk + "Transfer-Encoding: chunked\r\n\r\n7FFFFFFFFFFFFFFF\r\n"))
                 return;
             const std::string data(64 << 10, 'c');
             while (c.send(data)) {
             }
         },
         true, HttpError::responseTooLarge, ""},
        {"a download announcing more than the limit takes none of it",
         [](HostileServer::Connection& c) {
             if (!c.send(kOk + "Content-Length: 1000000000000\r\n\r\n"))
                 return;
             const std::string data(64 << 10, 'c');
             while (c.send(data)) {
             }
         },
         true, HttpError::responseTooLarge, "", 0},
        {"an answer announcing more than the limit is refused before its body",
         [](HostileServer::Connection& c) {
             if (c.send(kOk + "Content-Length: 1000000000000\r\n\r\n"))
                 c.stayQuiet();
         },
         false, HttpError::responseTooLarge, ""},
        {"a huge chunk in memory stops at the size limit",
         [](HostileServer::Connection& c) {
             if (!c.send(kOk + "Transfer-Encoding: chunked\r\n\r\n7FFFFFFFFFFFFFFF\r\n"))
                 return;
             const std::string data(64 << 10, 'c');
             while (c.send(data)) {
             }
         },
         false, HttpError::responseTooLarge, ""},
        {"a body longer than announced is cut to the announced length",
         [](HostileServer::Connection& c) { c.send(kOk + "Content-Length: 5\r\n\r\nhello and a lot more"); }, false,
         std::nullopt, "hello"},
        {"a body cut off before its length",
         [](HostileServer::Connection& c) { c.send(kOk + "Content-Length: 1000\r\n\r\n" + std::string(500, 'b')); }, false,
         HttpError::transferFailed, ""},
        {"a server that goes quiet mid-body",
         [](HostileServer::Connection& c) {
             if (c.send(kOk + "Content-Length: 1000\r\n\r\n" + std::string(500, 'b')))
                 c.stayQuiet();
         },
         false, HttpError::timedOut, ""},
        {"a server that never answers",
         [](HostileServer::Connection& c) { c.stayQuiet(); }, false, HttpError::timedOut, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.connectTimeout = Millis(1000);
        request.totalTimeout = Millis(1500);
        request.maxResponseBytes = 1 << 20;
        const Exchange result = exchange(c.script, request, c.download);
        ASSERT_TRUE(result.response);
        EXPECT_EQ(result.response->error, c.error) << result.response->errorDetail;
        if (!c.error) {
            EXPECT_EQ(result.response->body, c.body);
        }
        EXPECT_LT(result.took, std::chrono::milliseconds(1500 + 1000)) << "within the time-out";
        EXPECT_LE(result.response->body.size(), std::size_t(1) << 20);
        EXPECT_LE(result.written, c.writtenAtMost) << "a download's writer hears no more than the limit";
        std::size_t headerBytes = 0;
        for (const auto& [name, value] : result.response->headers)
            headerBytes += name.size() + value.size();
        EXPECT_LE(headerBytes, std::size_t(1) << 20) << "headers kept in memory stay bounded";
    }
}

} // namespace
} // namespace veln
