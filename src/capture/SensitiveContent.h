// The one privacy filter: case-insensitive substring tests over fixed built-in lists that mark an
// application, a piece of text or an address as sensitive (banks, payment services, password
// managers, log-in pages, health pages). Context sources, the selection reader, telemetry and the
// test-case builders leave out what it marks. Pure functions, any thread.
#pragma once

#include <string_view>

namespace veln::SensitiveContent {

// The bundle identifier contains a password-manager, wallet or bank fragment.
bool isSensitiveApp(std::string_view bundleID);
// The text names a bank or payment service, or holds a financial or credential marker.
bool isSensitiveText(std::string_view text);
// The address or file path names a bank or payment service, holds a credential marker, or looks
// like a banking, account, log-in, checkout, payment or health page.
bool isSensitiveURL(std::string_view url);

} // namespace veln::SensitiveContent
