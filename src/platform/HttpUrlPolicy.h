// Which addresses the system may talk to: HTTPS anywhere, plain HTTP only to this computer
// (127.0.0.0/8, ::1, localhost). Applied to every request and to every redirect target.
// Stateless; any thread.
#pragma once

#include <string_view>

namespace veln::HttpUrlPolicy {

enum class Verdict { allowed, insecure, invalid };

Verdict check(std::string_view url);
// `host` as it appears in a URL: "localhost", "127.0.0.1", "[::1]" or "::1".
bool isLoopbackHost(std::string_view host);

} // namespace veln::HttpUrlPolicy
