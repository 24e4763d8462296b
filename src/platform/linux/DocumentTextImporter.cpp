#include "platform/linux/DocumentTextImporter.h"

#include "platform/RtfText.h"
#include "platform/linux/DocxText.h"

namespace veln::linux_platform {

std::optional<std::string> DocumentTextImporter::plainString(std::string_view bytes) const
{
    if (RtfText::looksLikeRtf(bytes))
        return RtfText::plainText(bytes);
    if (DocxText::looksLikeZip(bytes))
        return DocxText::plainText(bytes);
    // Binary Word documents (and anything else) are not read.
    return std::nullopt;
}

} // namespace veln::linux_platform
