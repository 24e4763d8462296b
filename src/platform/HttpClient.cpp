#include "platform/HttpClient.h"

#include "platform/HttpUrlPolicy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>

#include <unistd.h>

namespace veln {

namespace {

constexpr std::array kErrors = {
    std::pair{HttpError::invalidURL, "invalidURL"},
    std::pair{HttpError::invalidRequest, "invalidRequest"},
    std::pair{HttpError::insecureURL, "insecureURL"},
    std::pair{HttpError::insecureRedirect, "insecureRedirect"},
    std::pair{HttpError::tooManyRedirects, "tooManyRedirects"},
    std::pair{HttpError::connectionFailed, "connectionFailed"},
    std::pair{HttpError::timedOut, "timedOut"},
    std::pair{HttpError::stalled, "stalled"},
    std::pair{HttpError::cancelled, "cancelled"},
    std::pair{HttpError::responseTooLarge, "responseTooLarge"},
    std::pair{HttpError::writeFailed, "writeFailed"},
    std::pair{HttpError::lengthMismatch, "lengthMismatch"},
    std::pair{HttpError::transferFailed, "transferFailed"},
};

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x))
                   == std::tolower(static_cast<unsigned char>(y));
           });
}

bool isToken(std::string_view s)
{
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || extra.find(c) != std::string_view::npos;
    });
}

bool isFieldValue(std::string_view s)
{
    return std::none_of(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

} // namespace

std::optional<HttpError> validateRequest(const HttpRequest& request)
{
    switch (HttpUrlPolicy::check(request.url)) {
    case HttpUrlPolicy::Verdict::allowed: break;
    case HttpUrlPolicy::Verdict::insecure: return HttpError::insecureURL;
    case HttpUrlPolicy::Verdict::invalid: return HttpError::invalidURL;
    }
    if (!isToken(request.method))
        return HttpError::invalidRequest;
    for (const auto& [name, value] : request.headers)
        if (!isToken(name) || !isFieldValue(value))
            return HttpError::invalidRequest;
    return std::nullopt;
}

std::string_view toString(HttpError error)
{
    for (const auto& [value, name] : kErrors)
        if (value == error)
            return name;
    return "transferFailed";
}

std::optional<HttpError> httpErrorFromString(std::string_view name)
{
    for (const auto& [value, text] : kErrors)
        if (text == name)
            return value;
    return std::nullopt;
}

std::string_view description(HttpError error)
{
    switch (error) {
    case HttpError::invalidURL: return "The address is not valid.";
    case HttpError::invalidRequest: return "The request is not valid.";
    case HttpError::insecureURL: return "Only HTTPS addresses are allowed, except to this computer.";
    case HttpError::insecureRedirect: return "The server redirected to an address that is not allowed.";
    case HttpError::tooManyRedirects: return "The server redirected too many times.";
    case HttpError::connectionFailed: return "Could not connect to the server.";
    case HttpError::timedOut: return "The request timed out.";
    case HttpError::stalled: return "The transfer stalled.";
    case HttpError::cancelled: return "The request was cancelled.";
    case HttpError::responseTooLarge: return "The response was too large.";
    case HttpError::writeFailed: return "Could not store the received data.";
    case HttpError::lengthMismatch: return "The received length does not match the expected length.";
    case HttpError::transferFailed: return "The transfer failed.";
    }
    return "The transfer failed.";
}

std::optional<std::string> HttpResponse::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name))
            return value;
    return std::nullopt;
}

std::function<bool(std::string_view)> DownloadOptions::writeToFd(int fd)
{
    return [fd](std::string_view chunk) {
        while (!chunk.empty()) {
            ssize_t n = ::write(fd, chunk.data(), chunk.size());
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            chunk.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    };
}

} // namespace veln
