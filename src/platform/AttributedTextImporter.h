// Importing a rich-text document from its bytes, with the format found from the bytes themselves
// (no file name or type hint), and answering its plain text: paragraphs end with line feeds,
// formatting is dropped. Formats read: RTF and word-processing documents (DOCX). Old binary Word
// files and anything else give nothing. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veln {

class AttributedTextImporter {
public:
    virtual ~AttributedTextImporter() = default;
    // Nothing when the format is not one it reads or the document is damaged or too large.
    virtual std::optional<std::string> plainString(std::string_view bytes) const = 0;
};

} // namespace veln
