#include "platform/web/HttpRequest.h"

#include "base/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace veln::web {

namespace {

// More header lines than any browser sends.
constexpr std::size_t kMaxHeaders = 100;

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// %XX escapes (and '+' for a blank in a query); an escape that is not one stays as written.
std::string decode(std::string_view text, bool plusIsBlank)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = text::hexDigitValue(text[i + 1]);
            const int lo = text::hexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += plusIsBlank && text[i] == '+' ? ' ' : text[i];
    }
    return out;
}

bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 32 && u < 127 && std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
    });
}

bool containsWord(std::string_view list, std::string_view word)
{
    std::size_t at = 0;
    while (at <= list.size()) {
        const auto comma = list.find(',', at);
        const auto item = trim(list.substr(at, comma == std::string_view::npos ? std::string_view::npos : comma - at));
        if (lower(item) == word)
            return true;
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    return false;
}

} // namespace

std::optional<HttpRequest> HttpRequest::parse(std::string_view head)
{
    HttpRequest request;
    auto lineEnd = head.find("\r\n");
    const std::string_view first = head.substr(0, lineEnd);
    const auto space1 = first.find(' ');
    const auto space2 = space1 == std::string_view::npos ? std::string_view::npos : first.find(' ', space1 + 1);
    if (space2 == std::string_view::npos || first.find(' ', space2 + 1) != std::string_view::npos)
        return std::nullopt;
    request.method = std::string(first.substr(0, space1));
    const std::string_view target = first.substr(space1 + 1, space2 - space1 - 1);
    const std::string_view version = first.substr(space2 + 1);
    if (!isToken(request.method) || target.empty() || target.front() != '/')
        return std::nullopt;
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return std::nullopt;

    const auto question = target.find('?');
    request.path = decode(target.substr(0, question), false);
    if (question != std::string_view::npos) {
        std::string_view rest = target.substr(question + 1);
        while (!rest.empty()) {
            const auto amp = rest.find('&');
            const std::string_view pair = rest.substr(0, amp);
            const auto eq = pair.find('=');
            if (!pair.empty())
                request.query.emplace_back(decode(pair.substr(0, eq), true),
                                           eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1), true));
            if (amp == std::string_view::npos)
                break;
            rest.remove_prefix(amp + 1);
        }
    }

    while (lineEnd != std::string_view::npos) {
        const auto start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line = head.substr(start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
        const auto colon = line.find(':');
        // A folded continuation line or a line without a name is not from a browser.
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon)))
            return std::nullopt;
        if (request.headers.size() == kMaxHeaders)
            return std::nullopt;
        request.headers.emplace_back(lower(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
    }

    const std::string connection = request.header("connection");
    request.keepAlive = version == "HTTP/1.1" ? !containsWord(connection, "close") : containsWord(connection, "keep-alive");

    bool hasLength = false;
    bool chunked = false;
    bool invalid = false;
    for (const auto& [name, value] : request.headers) {
        if (name == "transfer-encoding") {
            // Only a single chunked coding; anything else would leave the body's end unknown.
            if (lower(value) != "chunked" || chunked)
                invalid = true;
            chunked = true;
        } else if (name == "content-length") {
            std::size_t length = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
            if (error != std::errc() || end != value.data() + value.size() || value.empty() ||
                (hasLength && length != request.contentLength))
                invalid = true;
            hasLength = true;
            request.contentLength = length;
        }
    }
    if (invalid || (chunked && hasLength))
        request.framing = Framing::invalid;
    else if (chunked)
        request.framing = Framing::chunked;
    else if (hasLength && request.contentLength > 0)
        request.framing = Framing::length;
    return request;
}

std::string HttpRequest::header(std::string_view name) const
{
    for (const auto& [n, v] : headers) {
        if (n == name)
            return v;
    }
    return {};
}

bool HttpRequest::hasParam(std::string_view name) const
{
    return std::any_of(query.begin(), query.end(), [&](const auto& p) { return p.first == name; });
}

std::string HttpRequest::param(std::string_view name) const
{
    for (const auto& [n, v] : query) {
        if (n == name)
            return v;
    }
    return {};
}

} // namespace veln::web
