// The plain text of an RTF document: groups, control words, hex and Unicode escapes and the
// document's code page understood; font, colour and style tables, pictures, fields' instructions
// and other hidden destinations skipped. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veln::RtfText {

// True when the bytes begin like an RTF document ("{\rtf").
bool looksLikeRtf(std::string_view bytes);
// Nothing when the bytes are not RTF or its groups never close.
std::optional<std::string> plainText(std::string_view bytes);

} // namespace veln::RtfText
