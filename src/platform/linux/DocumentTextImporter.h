// Rich-text import on Linux: RTF through the project's own reader, DOCX through libzip and
// pugixml. Stateless; safe from any thread.
#pragma once

#include "platform/AttributedTextImporter.h"

namespace veln::linux_platform {

class DocumentTextImporter final : public AttributedTextImporter {
public:
    std::optional<std::string> plainString(std::string_view bytes) const override;
};

} // namespace veln::linux_platform
