// The launch ping: one GET of "/api/ping" with the install identifier and the short version,
// fire-and-forget. Stateless; main thread.
#pragma once

#include <optional>
#include <string>

namespace veln::UsagePing {

// The ping address, or nothing when the service base is not usable.
std::optional<std::string> address();
// Sends the ping; the answer and any error are ignored and nothing is retried.
void send();

} // namespace veln::UsagePing
