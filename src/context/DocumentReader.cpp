#include "context/DocumentReader.h"

#include "platform/FileMetadata.h"

namespace veln {

UniformType resolvedUTType(const std::filesystem::path& url)
{
    if (auto reported = FileMetadata::contentType(url))
        return *reported;
    std::string extension = url.filename().extension().string();
    if (!extension.empty())
        extension.erase(0, 1);
    return UniformType::withFilenameExtension(extension, UniformType::data()).value_or(UniformType::data());
}

} // namespace veln
