#include "base/HtmlText.h"

#include "base/Text.h"

namespace veln::HtmlText {

void appendEscaped(std::string& out, std::string_view text)
{
    const std::string repaired = text::repairUtf8(text);
    out.reserve(out.size() + repaired.size());
    for (char c : repaired) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
}

std::string escape(std::string_view text)
{
    std::string out;
    appendEscaped(out, text);
    return out;
}

} // namespace veln::HtmlText
