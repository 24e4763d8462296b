#include "context/PDFReader.h"

#include "base/Text.h"
#include "platform/Platform.h"
#include "platform/RegularFile.h"
#include "platform/PdfText.h"

namespace veln {

bool PDFReader::canRead(const UniformType& type) const
{
    return type.conforms(UniformType::pdf());
}

std::optional<DocumentSnapshot> PDFReader::read(const std::filesystem::path& url) const
{
    auto pdf = Platform::current().pdfText;
    if (!pdf)
        return std::nullopt;
    auto bytes = RegularFile::read(url, kMaxFileBytes);
    if (!bytes)
        return std::nullopt;
    const auto text = pdf->documentString(bytes.value());
    if (!text || text::trimmed(*text).empty())
        return std::nullopt;
    return DocumentSnapshot::make(url, UniformType::pdf(), *text);
}

} // namespace veln
