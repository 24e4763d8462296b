#include "platform/HttpUrlPolicy.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

namespace veln::HttpUrlPolicy {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
    void operator()(char* s) const { curl_free(s); }
};
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

CurlString part(CURLU* url, CURLUPart which)
{
    char* out = nullptr;
    if (curl_url_get(url, which, &out, 0) != CURLUE_OK)
        return nullptr;
    return CurlString(out);
}

std::string lower(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isLoopbackIPv4(std::string_view host)
{
    int parts = 0;
    int first = -1;
    while (true) {
        std::size_t dot = host.find('.');
        std::string_view piece = host.substr(0, dot);
        if (piece.empty() || piece.size() > 3
            || !std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        int value = std::stoi(std::string(piece));
        if (value > 255)
            return false;
        if (parts == 0)
            first = value;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        host.remove_prefix(dot + 1);
    }
    return parts == 4 && first == 127;
}

} // namespace

bool isLoopbackHost(std::string_view host)
{
    const std::string h = lower(host);
    return h == "localhost" || h == "[::1]" || h == "::1" || isLoopbackIPv4(h);
}

Verdict check(std::string_view url)
{
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle)
        return Verdict::invalid;
    const std::string text(url);
    if (text.find_first_of(std::string("\0\r\n", 3)) != std::string::npos
        || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return Verdict::invalid;
    CurlString scheme = part(handle.get(), CURLUPART_SCHEME);
    if (!scheme)
        return Verdict::invalid;
    const std::string s = lower(scheme.get());
    if (s != "https" && s != "http")
        return Verdict::insecure;
    CurlString host = part(handle.get(), CURLUPART_HOST);
    if (!host || *host.get() == '\0')
        return Verdict::invalid;
    if (s == "https")
        return Verdict::allowed;
    if (s == "http" && isLoopbackHost(host.get()))
        return Verdict::allowed;
    return Verdict::insecure;
}

} // namespace veln::HttpUrlPolicy
