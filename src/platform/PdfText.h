// The text of a PDF document: every page's text in page order, pages joined by line feeds.
// Documents come as bytes (read by the caller under its own limits). Stateless; safe from any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veln {

class PdfText {
public:
    virtual ~PdfText() = default;
    // Nothing when the bytes are not a PDF the library can open (damaged, or locked by a
    // password); an empty string for a document without text.
    virtual std::optional<std::string> documentString(std::string_view bytes) const = 0;
};

} // namespace veln
