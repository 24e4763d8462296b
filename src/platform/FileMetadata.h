// What the file system tells about a file without opening it: its content type, the name to show
// and its modification time. Symbolic links are followed. Nothing when the file cannot be
// examined. Stateless; any thread.
#pragma once

#include "platform/UniformType.h"

#include <filesystem>
#include <optional>
#include <string>

namespace veln::FileMetadata {

// A folder is "public.folder" (a package type when its extension names one, as "rtfd" does); any
// other file is the type of its extension, or "public.data" when the extension names none.
std::optional<UniformType> contentType(const std::filesystem::path& path);
// The file's name as the desktop shows it; nothing when the file does not exist.
std::optional<std::string> localizedName(const std::filesystem::path& path);
// Seconds since 1970, with the file system's sub-second part.
std::optional<double> modificationDate(const std::filesystem::path& path);

} // namespace veln::FileMetadata
