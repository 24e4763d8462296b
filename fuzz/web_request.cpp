// The security rules of the browser desktop's loopback server on any request. The input is split
// at NUL bytes into method, path, Host, Origin, Cookie, Content-Type, and one byte each for the
// length class and the query token. Property: a request passes only with the loopback Host and
// port, and either the address's own token (the first page) or the session cookie holding that
// token; a post only from its own origin, as JSON, within the size limit.
#include "FuzzTarget.h"

#include "platform/web/DesktopServer.h"

#include <array>

namespace veln::fuzz {

std::vector<std::string> seeds()
{
    using namespace std::string_literals;
    const std::string token(64, 'a');
    return {
        "GET\0/\0"s + "127.0.0.1:4711\0\0\0\0"s + "\x01\x01",
        "POST\0/ev\0"s + "127.0.0.1:4711\0http://127.0.0.1:4711\0veln_session="s + token + "\0application/json\0"s + "\x01\x00"s,
        "GET\0/stream\0"s + "localhost:4711\0\0other=1; veln_session="s + token + "x\0\0"s + "\x00\x00"s,
        "POST\0/ev\0"s + "evil.example:4711\0http://evil.example:4711\0veln_session="s + token + "\0text/plain\0"s + "\x02\x00"s,
    };
}

} // namespace veln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    std::array<std::string, 6> parts;
    std::string_view rest = fuzz::asText(data, size);
    for (auto& part : parts) {
        const std::size_t nul = rest.find('\0');
        part = std::string(rest.substr(0, nul));
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    const auto& [method, path, host, origin, cookie, contentType] = parts;
    const unsigned char lengthClass = rest.size() > 0 ? static_cast<unsigned char>(rest[0]) : 0;
    const bool queryToken = rest.size() > 1 && (rest[1] & 1);
    const std::size_t contentLength = lengthClass % 3 == 0 ? 0
                                    : lengthClass % 3 == 1 ? web::DesktopServer::maxBody
                                                           : web::DesktopServer::maxBody + 1;
    constexpr int port = 4711;
    const std::string token(64, 'a');
    const int status = web::DesktopServer::screen(method, path, host, origin, cookie, contentType, contentLength,
                                                  queryToken, port, token);
    if (status != 0)
        return 0;
    VELN_FUZZ_CHECK(host == "127.0.0.1:4711" || host == "localhost:4711");
    const bool firstPage = method == "GET" && path == "/" && queryToken;
    if (!firstPage)
        VELN_FUZZ_CHECK(cookie.find("veln_session=" + token) != std::string::npos);
    if (method == "POST") {
        VELN_FUZZ_CHECK(origin == "http://" + host);
        VELN_FUZZ_CHECK(contentType.starts_with("application/json"));
        VELN_FUZZ_CHECK(contentLength <= web::DesktopServer::maxBody);
    } else {
        VELN_FUZZ_CHECK(method == "GET");
    }
    // The same request with any other token never passes on its cookie.
    if (!firstPage)
        VELN_FUZZ_CHECK(web::DesktopServer::screen(method, path, host, origin, cookie, contentType, contentLength,
                                                   queryToken, port, std::string(64, 'b')) != 0
                        || cookie.find("veln_session=" + std::string(64, 'b')) != std::string::npos);
    return 0;
}
