#include "platform/FileMetadata.h"

#include <sys/stat.h>

namespace veln::FileMetadata {

namespace {
std::optional<struct stat> statOf(const std::filesystem::path& path)
{
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

std::string extensionOf(const std::filesystem::path& path)
{
    std::string ext = path.filename().extension().string();
    return ext.empty() ? ext : ext.substr(1);
}
} // namespace

std::optional<UniformType> contentType(const std::filesystem::path& path)
{
    auto st = statOf(path);
    if (!st)
        return std::nullopt;
    const std::string ext = extensionOf(path);
    if (S_ISDIR(st->st_mode))
        return UniformType::withFilenameExtension(ext, UniformType::directory()).value_or(UniformType::folder());
    return UniformType::withFilenameExtension(ext, UniformType::data()).value_or(UniformType::data());
}

std::optional<std::string> localizedName(const std::filesystem::path& path)
{
    if (!statOf(path))
        return std::nullopt;
    return path.filename().string();
}

std::optional<double> modificationDate(const std::filesystem::path& path)
{
    auto st = statOf(path);
    if (!st)
        return std::nullopt;
    return static_cast<double>(st->st_mtim.tv_sec) + static_cast<double>(st->st_mtim.tv_nsec) / 1e9;
}

} // namespace veln::FileMetadata
