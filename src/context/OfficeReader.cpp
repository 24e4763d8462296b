#include "context/OfficeReader.h"

#include "base/Text.h"
#include "platform/Platform.h"
#include "platform/RegularFile.h"
#include "platform/AttributedTextImporter.h"

#include <algorithm>

namespace veln {

const std::vector<UniformType>& OfficeReader::supported()
{
    static const std::vector<UniformType> types = [] {
        std::vector<UniformType> out{UniformType::rtf(), UniformType::rtfd()};
        for (const char* id : {"org.openxmlformats.wordprocessingml.document", "com.microsoft.word.doc"})
            if (auto t = UniformType::withIdentifier(id))
                out.push_back(*t);
        return out;
    }();
    return types;
}

bool OfficeReader::canRead(const UniformType& type) const
{
    const auto& types = supported();
    return std::any_of(types.begin(), types.end(), [&](const UniformType& t) { return type.conforms(t); });
}

std::optional<DocumentSnapshot> OfficeReader::read(const std::filesystem::path& url) const
{
    auto importer = Platform::current().attributedText;
    if (!importer)
        return std::nullopt;
    auto bytes = RegularFile::read(url, kMaxFileBytes);
    if (!bytes)
        return std::nullopt;
    const auto text = importer->plainString(bytes.value());
    if (!text || text::trimmed(*text).empty())
        return std::nullopt;
    return DocumentSnapshot::make(url, resolvedUTType(url), *text);
}

} // namespace veln
