// Claims spreadsheets and reads nothing from them, so that a spreadsheet in front yields no
// snapshot (a table that is text, such as CSV, goes to the plain-text reader first). Stateless.
#pragma once

#include "context/DocumentReader.h"

namespace veln {

class SpreadsheetReader final : public DocumentReader {
public:
    bool canRead(const UniformType& type) const override;
    std::optional<DocumentSnapshot> read(const std::filesystem::path&) const override { return std::nullopt; }
};

} // namespace veln
