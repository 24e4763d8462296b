#include "app/ServiceAddress.h"

#include "platform/Platform.h"
#include "platform/DefaultsStore.h"

#include <algorithm>
#include <charconv>
#include <cctype>

namespace veln::ServiceAddress {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool isLoopback(const std::string& host)
{
    if (host == "localhost" || host == "[::1]")
        return true;
    // 127.0.0.0/8 written as a dotted quad.
    if (!host.starts_with("127."))
        return false;
    int parts = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view piece(host.data() + start, dot - start);
        // Digits only: a sign, which from_chars would take, makes no address.
        const bool digits = !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) { return c >= '0' && c <= '9'; });
        int value = -1;
        auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (!digits || piece.size() > 3 || error != std::errc() || end != piece.data() + piece.size() || value > 255)
            return false;
        ++parts;
        start = dot + 1;
    }
    return parts == 4;
}

struct Parsed {
    Origin origin;
    std::string_view rest; // path, query and fragment
    bool hasUserInfo = false;
};

std::optional<Parsed> parse(std::string_view url)
{
    const auto schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    Parsed parsed;
    parsed.origin.scheme = lower(url.substr(0, schemeEnd));
    if (parsed.origin.scheme != "https" && parsed.origin.scheme != "http")
        return std::nullopt;
    std::string_view after = url.substr(schemeEnd + 3);
    const auto authorityEnd = std::min(after.find_first_of("/?#"), after.size());
    std::string_view authority = after.substr(0, authorityEnd);
    parsed.rest = after.substr(authorityEnd);
    if (authority.find('@') != std::string_view::npos) {
        parsed.hasUserInfo = true;
        authority = authority.substr(authority.rfind('@') + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with("[")) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        std::string_view tail = authority.substr(close + 1);
        if (!tail.empty()) {
            if (tail.front() != ':')
                return std::nullopt;
            port = tail.substr(1);
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty())
        return std::nullopt;
    // A name of letters, digits, dots and hyphens, or an IPv6 literal in brackets: anything else
    // is no host the HTTP layer would reach.
    const bool literal = host.front() == '[';
    const std::string_view name = literal ? host.substr(1, host.size() - 2) : host;
    if (name.empty())
        return std::nullopt;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool allowed = literal ? (std::isxdigit(u) || c == ':' || c == '.') : (std::isalnum(u) || c == '.' || c == '-');
        if (!allowed)
            return std::nullopt;
    }
    parsed.origin.host = lower(host);
    parsed.origin.port = parsed.origin.scheme == "https" ? 443 : 80;
    if (!port.empty()) {
        int value = 0;
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (error != std::errc() || end != port.data() + port.size() || value <= 0 || value > 65535)
            return std::nullopt;
        parsed.origin.port = value;
    }
    return parsed;
}

} // namespace

std::optional<Origin> originOf(std::string_view url)
{
    auto parsed = parse(url);
    if (!parsed)
        return std::nullopt;
    return parsed->origin;
}

bool isAcceptableBase(std::string_view text)
{
    auto parsed = parse(text);
    if (!parsed || parsed->hasUserInfo)
        return false;
    if (!parsed->rest.empty() && parsed->rest != "/")
        return false;
    if (parsed->origin.scheme == "http")
        return isLoopback(parsed->origin.host);
    return true;
}

std::optional<std::string> base()
{
    auto stored = Platform::current().defaults->get("serviceBaseURL");
    if (!stored || !stored->is_string())
        return std::nullopt;
    std::string configured = stored->get<std::string>();
    if (!isAcceptableBase(configured))
        return std::nullopt;
    if (configured.ends_with('/'))
        configured.pop_back();
    return configured;
}

std::optional<std::string> endpoint(std::string_view path)
{
    auto root = base();
    if (!root)
        return std::nullopt;
    return *root + std::string(path);
}

std::optional<std::string> endpoint(std::string_view path, const std::vector<std::pair<std::string, std::string>>& query)
{
    auto url = endpoint(path);
    if (!url)
        return std::nullopt;
    char separator = '?';
    for (const auto& [key, value] : query) {
        *url += separator;
        *url += percentEncode(key) + "=" + percentEncode(value);
        separator = '&';
    }
    return url;
}

bool isServiceAddress(std::string_view url)
{
    auto root = base();
    if (!root)
        return false;
    auto target = parse(url);
    auto own = originOf(*root);
    return target && own && !target->hasUserInfo && target->origin == *own;
}

std::string percentEncode(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 0xF];
        }
    }
    return out;
}

} // namespace veln::ServiceAddress
