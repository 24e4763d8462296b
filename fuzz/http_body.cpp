// The loopback server's reading of a request: its head, then a body sent in chunks. The input is
// one byte that picks where the body is split, then the head, a blank line and the body.
// Properties: a body never grows past its limit; a body that arrives in two pieces reads exactly
// as one that arrives whole; a head that declares two framings is never read as either.
#include "FuzzTarget.h"

#include "platform/web/ChunkedBody.h"
#include "platform/web/HttpRequest.h"

namespace veln::fuzz {

std::vector<std::string> seeds()
{
    using namespace std::string_literals;
    return {
        "\x05POST /ev HTTP/1.1\r\nHost: 127.0.0.1:1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\n2\r\n1}\r\n0\r\n\r\n"s,
        "\x10POST /ev HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nX-Sum: 1\r\n\r\nGET"s,
        "\x02GET /?token=ab%2Bc HTTP/1.1\r\nHost: localhost:1\r\nConnection: close\r\n\r\n"s,
        "\x00POST /ev HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"s,
        "\x07POST /ev HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n"s + std::string(64, 'x') + "\r\n0\r\n\r\n",
    };
}

} // namespace veln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    using web::ChunkedBody;
    const std::string_view text = fuzz::asText(data, size);
    if (text.empty())
        return 0;
    const auto split = static_cast<unsigned char>(text[0]);
    const std::string_view message = text.substr(1);
    const auto headEnd = message.find("\r\n\r\n");
    if (headEnd == std::string_view::npos)
        return 0;
    const auto request = web::HttpRequest::parse(message.substr(0, headEnd));
    if (!request)
        return 0;
    if (!request->header("transfer-encoding").empty() && !request->header("content-length").empty())
        VELN_FUZZ_CHECK(request->framing == web::HttpRequest::Framing::invalid);
    if (request->framing != web::HttpRequest::Framing::chunked)
        return 0;

    // A small limit, so that inputs reach it.
    constexpr std::size_t limit = 100;
    const std::string body(message.substr(headEnd + 4));
    std::string whole = body;
    std::string wholeBody;
    const auto wholeStatus = ChunkedBody(limit).feed(whole, wholeBody);
    VELN_FUZZ_CHECK(wholeBody.size() <= limit);

    const std::size_t at = std::min<std::size_t>(split, body.size());
    ChunkedBody pieces(limit);
    std::string input = body.substr(0, at);
    std::string piecesBody;
    auto status = pieces.feed(input, piecesBody);
    // The second piece arrives in any case; it is read only when the body has not ended.
    input += body.substr(at);
    if (status == ChunkedBody::Status::more)
        status = pieces.feed(input, piecesBody);
    VELN_FUZZ_CHECK(piecesBody.size() <= limit);
    VELN_FUZZ_CHECK(status == wholeStatus);
    if (status == ChunkedBody::Status::done) {
        VELN_FUZZ_CHECK(piecesBody == wholeBody);
        VELN_FUZZ_CHECK(input == whole);
    }
    return 0;
}
