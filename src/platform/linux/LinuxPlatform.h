// The facilities Linux really has: the user-defaults file, syslog, /proc, Hunspell, libcurl,
// posix_spawn and XDG autostart. The desktop facilities (accessibility, events, windows, the
// application object, …) are left empty for main() to fill from the desktop it chooses.
#pragma once

#include "platform/Platform.h"

#include <filesystem>
#include <memory>

namespace veln::linux_platform {

// With the user defaults in `defaultsFile` (main passes Paths::defaultsFile()).
std::shared_ptr<Platform> makePlatform(const std::filesystem::path& defaultsFile);

// Flushes every output stream and ends the process at once with `status`.
[[noreturn]] void exitProcess(int status);

} // namespace veln::linux_platform
