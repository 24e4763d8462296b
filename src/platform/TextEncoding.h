// Turning a file's bytes into text the way the system does when no encoding is named: strict
// UTF-8, the encoding the system detects from the bytes themselves (byte-order marks, UTF-16 and
// the common single- and multi-byte encodings), or ISO Latin-1, which takes any bytes. Every
// answer is valid UTF-8. Stateless; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veln::TextEncoding {

// The bytes when they are well-formed UTF-8 (a leading byte-order mark is dropped).
std::optional<std::string> decodeUTF8(std::string_view bytes);
// The bytes in the encoding detected with confidence; nothing when detection is unsure or the
// bytes do not convert cleanly.
std::optional<std::string> decodeDetected(std::string_view bytes);
// Each byte as the character of the same number.
std::string decodeLatin1(std::string_view bytes);

} // namespace veln::TextEncoding
