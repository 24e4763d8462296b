// Reads word-processing documents (RTF, RTFD, DOCX and DOC types) by importing their bytes as rich
// text, the format found from the bytes. On Linux DOCX (and RTF content) is read; RTFD packages
// and binary DOC files give nothing. Stateless; the caller's thread.
#pragma once

#include "context/DocumentReader.h"

#include <cstddef>
#include <vector>

namespace veln {

class OfficeReader final : public DocumentReader {
public:
    static constexpr std::size_t kMaxFileBytes = 50u << 20;

    // RTF, RTFD, DOCX, DOC: the ones the type table knows, in that order; built once.
    static const std::vector<UniformType>& supported();

    bool canRead(const UniformType& type) const override;
    std::optional<DocumentSnapshot> read(const std::filesystem::path& url) const override;
};

} // namespace veln
