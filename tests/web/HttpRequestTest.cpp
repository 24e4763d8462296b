#include "platform/web/HttpRequest.h"

#include <gtest/gtest.h>

#include <string>

namespace veln::web {
namespace {

TEST(HttpRequestTest, ReadsTheHeadABrowserSends)
{
    const auto request = HttpRequest::parse("GET /a%20b?token=ab%2Bc+d&flag HTTP/1.1\r\n"
                                            "Host: 127.0.0.1:1\r\n"
                                            "COOKIE:   veln_session=x; y=z  \r\n"
                                            "cookie: second");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GET");
    EXPECT_EQ(request->path, "/a b");
    EXPECT_EQ(request->param("token"), "ab+c d");
    EXPECT_TRUE(request->hasParam("flag"));
    EXPECT_EQ(request->param("flag"), "");
    EXPECT_FALSE(request->hasParam("other"));
    EXPECT_EQ(request->header("host"), "127.0.0.1:1");
    EXPECT_EQ(request->header("cookie"), "veln_session=x; y=z") << "the first of its name, trimmed";
    EXPECT_TRUE(request->keepAlive);
    EXPECT_EQ(request->framing, HttpRequest::Framing::none);
}

TEST(HttpRequestTest, TheConnectionAndTheBodysFramingComeFromTheHeaders)
{
    using Framing = HttpRequest::Framing;
    struct Row {
        const char* name;
        const char* head;
        bool keepAlive;
        Framing framing;
        std::size_t length;
    };
    const Row rows[] = {
        {"HTTP/1.1 keeps the connection", "GET / HTTP/1.1", true, Framing::none, 0},
        {"unless asked to close", "GET / HTTP/1.1\r\nConnection: Upgrade, Close", false, Framing::none, 0},
        {"HTTP/1.0 closes it", "GET / HTTP/1.0", false, Framing::none, 0},
        {"unless asked to keep it", "GET / HTTP/1.0\r\nConnection: keep-alive", true, Framing::none, 0},
        {"a length", "POST /ev HTTP/1.1\r\nContent-Length: 10", true, Framing::length, 10},
        {"a length of nothing", "POST /ev HTTP/1.1\r\nContent-Length: 0", true, Framing::none, 0},
        {"the same length twice", "POST /ev HTTP/1.1\r\nContent-Length: 7\r\nContent-Length: 7", true, Framing::length, 7},
        {"chunks", "POST /ev HTTP/1.1\r\nTransfer-Encoding: Chunked", true, Framing::chunked, 0},
        {"two lengths", "POST /ev HTTP/1.1\r\nContent-Length: 7\r\nContent-Length: 8", true, Framing::invalid, 0},
        {"a length and chunks", "POST /ev HTTP/1.1\r\nContent-Length: 7\r\nTransfer-Encoding: chunked", true, Framing::invalid, 0},
        {"another coding", "POST /ev HTTP/1.1\r\nTransfer-Encoding: gzip, chunked", true, Framing::invalid, 0},
        {"chunks twice", "POST /ev HTTP/1.1\r\nTransfer-Encoding: chunked\r\nTransfer-Encoding: chunked", true, Framing::invalid, 0},
        {"a negative length", "POST /ev HTTP/1.1\r\nContent-Length: -1", true, Framing::invalid, 0},
        {"a length beyond any counter", "POST /ev HTTP/1.1\r\nContent-Length: 99999999999999999999999", true, Framing::invalid, 0},
        {"a length with more after it", "POST /ev HTTP/1.1\r\nContent-Length: 12x", true, Framing::invalid, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto request = HttpRequest::parse(row.head);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->keepAlive, row.keepAlive);
        EXPECT_EQ(request->framing, row.framing);
        if (row.framing != Framing::invalid) {
            EXPECT_EQ(request->contentLength, row.length);
        }
    }
}

TEST(HttpRequestTest, RefusesHeadsNoBrowserSends)
{
    std::string manyHeaders = "GET / HTTP/1.1";
    for (int i = 0; i < 101; ++i)
        manyHeaders += "\r\nX-" + std::to_string(i) + ": 1";
    const struct {
        const char* name;
        std::string head;
    } rows[] = {
        {"no version", "GET /"},
        {"another version", "GET / HTTP/2.0"},
        {"a whole address as the target", "GET http://evil.example/ HTTP/1.1"},
        {"two blanks", "GET  / HTTP/1.1"},
        {"a method with a separator", "G(T / HTTP/1.1"},
        {"a header without a colon", "GET / HTTP/1.1\r\nHost 127.0.0.1"},
        {"a folded header", "GET / HTTP/1.1\r\nHost: a\r\n b"},
        {"a blank in a header's name", "GET / HTTP/1.1\r\nHost : a"},
        {"more headers than any browser sends", manyHeaders},
        {"nothing", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(HttpRequest::parse(row.head));
    }
}

} // namespace
} // namespace veln::web
