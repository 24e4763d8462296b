// Reads PDF documents: the text of every page through the platform's PDF text facility; nothing
// for a document that will not open or whose text is blank. Stateless; the caller's thread.
#pragma once

#include "context/DocumentReader.h"

#include <cstddef>

namespace veln {

class PDFReader final : public DocumentReader {
public:
    static constexpr std::size_t kMaxFileBytes = 100u << 20;

    bool canRead(const UniformType& type) const override;
    std::optional<DocumentSnapshot> read(const std::filesystem::path& url) const override;
};

} // namespace veln
