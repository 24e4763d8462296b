// One request to the loopback server as its head announced it: the method, the decoded path and
// query, the headers, and later its body. parse() reads a whole head (without the blank line that
// ends it) and refuses anything a browser would not send. A plain value; the server's thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veln::web {

struct HttpRequest {
    // How the body is framed; `invalid` when the headers contradict each other or cannot be read.
    enum class Framing { none, length, chunked, invalid };

    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    // Names in lower case, values without surrounding blanks, in the order sent.
    std::vector<std::pair<std::string, std::string>> headers;
    bool keepAlive = true;
    Framing framing = Framing::none;
    std::size_t contentLength = 0;
    std::string body;

    // Nothing when the head is not an HTTP/1.x request in origin form.
    static std::optional<HttpRequest> parse(std::string_view head);

    // The first header of that name (lower case), or empty.
    std::string header(std::string_view name) const;
    bool hasParam(std::string_view name) const;
    std::string param(std::string_view name) const;
};

} // namespace veln::web
