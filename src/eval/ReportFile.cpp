#include "eval/ReportFile.h"

#include "base/AtomicFile.h"

#include <system_error>

namespace veln::ReportFile {

std::optional<std::string> write(const std::filesystem::path& path, std::string_view text)
{
    if (const auto failure = AtomicFile::atomicWrite(path, text))
        return failure->text();
    return std::nullopt;
}

std::filesystem::path resolve(const std::filesystem::path& workingDirectory, const std::filesystem::path& relative)
{
    if (relative.is_absolute())
        return relative.lexically_normal();
    std::filesystem::path base = workingDirectory;
    if (base.empty()) {
        std::error_code error;
        base = std::filesystem::current_path(error);
    }
    return (base / relative).lexically_normal();
}

} // namespace veln::ReportFile
