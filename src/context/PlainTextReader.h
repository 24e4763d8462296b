// Reads any text-typed file (plain text, source code, delimited tables, HTML and RTF as their raw
// markup): decoded as UTF-8, else in the encoding detected from its bytes, else as ISO Latin-1.
// Stateless; the caller's thread.
#pragma once

#include "context/DocumentReader.h"

#include <cstddef>
#include <string>

namespace veln {

class PlainTextReader final : public DocumentReader {
public:
    // Larger text files are not read at all: the privacy test must see the whole text, and
    // nobody's open document is this large.
    static constexpr std::size_t kMaxFileBytes = 8u << 20;

    bool canRead(const UniformType& type) const override;
    std::optional<DocumentSnapshot> read(const std::filesystem::path& url) const override;

    // The file's text; nothing when it cannot be read.
    static std::optional<std::string> readString(const std::filesystem::path& url);
};

} // namespace veln
