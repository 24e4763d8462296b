#include "context/PlainTextReader.h"

#include "platform/RegularFile.h"
#include "platform/TextEncoding.h"

namespace veln {

bool PlainTextReader::canRead(const UniformType& type) const
{
    return type.conforms(UniformType::text());
}

std::optional<DocumentSnapshot> PlainTextReader::read(const std::filesystem::path& url) const
{
    const auto text = readString(url);
    if (!text)
        return std::nullopt;
    return DocumentSnapshot::make(url, resolvedUTType(url), *text);
}

std::optional<std::string> PlainTextReader::readString(const std::filesystem::path& url)
{
    auto bytes = RegularFile::read(url, kMaxFileBytes);
    if (!bytes)
        return std::nullopt;
    if (auto utf8 = TextEncoding::decodeUTF8(bytes.value()))
        return utf8;
    if (auto detected = TextEncoding::decodeDetected(bytes.value()))
        return detected;
    return TextEncoding::decodeLatin1(bytes.value());
}

} // namespace veln
