// PDF text through Poppler's C++ interface (libpoppler-cpp). Stateless; safe from any thread
// (each call opens its own document).
#pragma once

#include "platform/PdfText.h"

namespace veln::linux_platform {

class PopplerPdfText final : public PdfText {
public:
    PopplerPdfText();
    std::optional<std::string> documentString(std::string_view bytes) const override;
};

} // namespace veln::linux_platform
