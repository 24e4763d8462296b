// The maker's web service address: one base (scheme, host, optional port) from the user default
// "serviceBaseURL", HTTPS only, plain HTTP only to a loopback host (for tests). Endpoints are the
// base plus a fixed path. Without a configured base there is no service: no endpoint, so nothing
// leaves the machine and no name is looked up. Stateless; main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veln::ServiceAddress {

struct Origin {
    std::string scheme; // lower-case "https" or "http"
    std::string host;   // lower-case
    int port = 0;       // the scheme's default when not written
    bool operator==(const Origin&) const = default;
};

// The origin of an absolute http(s) address, or nothing for anything else.
std::optional<Origin> originOf(std::string_view url);

// True for an acceptable base: https, or http to 127.0.0.0/8, ::1 or localhost; no user
// information, query or fragment; at most a "/" as path.
bool isAcceptableBase(std::string_view base);

// The configured base without a trailing "/", or nothing when none is set or it is not acceptable.
std::optional<std::string> base();

// base + path (path begins with "/"), or nothing.
std::optional<std::string> endpoint(std::string_view path);

// base + path + "?" + the items, each key and value percent-encoded.
std::optional<std::string> endpoint(std::string_view path, const std::vector<std::pair<std::string, std::string>>& query);

// True when `url` is on the configured service's own origin.
bool isServiceAddress(std::string_view url);

std::string percentEncode(std::string_view text);

} // namespace veln::ServiceAddress
