// The facilities Linux really has: the user-defaults file, syslog, /proc, Hunspell, libcurl,
// posix_spawn, XDG autostart, Tesseract and the document and image readers. The desktop facilities (accessibility, events, windows, the
// application object, …) are left empty for main() to fill from the desktop it chooses.
#pragma once

#include "platform/Platform.h"

#include <filesystem>
#include <memory>

namespace veln::linux_platform {

// With the user defaults in `defaultsFile` (main passes Paths::defaultsFile()).
std::shared_ptr<Platform> makePlatform(const std::filesystem::path& defaultsFile);

// Image files and documents, read by the real libraries (Leptonica, Poppler, libzip + pugixml).
// They touch nothing but the bytes they are given, so a simulated platform may take them too.
void addFileFormats(Platform& platform);

// Flushes every output stream and ends the process at once with `status`.
[[noreturn]] void exitProcess(int status);

} // namespace veln::linux_platform
