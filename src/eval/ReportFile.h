// Writes a harness report under the working directory: missing folders are made, and the file is
// replaced whole (temporary file, flush, rename), so a reader never sees half a report.
// Stateless; main thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veln::ReportFile {

// Nothing on success; otherwise one sentence saying what failed.
std::optional<std::string> write(const std::filesystem::path& path, std::string_view text);

// `relative` against `workingDirectory` (the current one when empty), absolute and normalised.
std::filesystem::path resolve(const std::filesystem::path& workingDirectory, const std::filesystem::path& relative);

} // namespace veln::ReportFile
