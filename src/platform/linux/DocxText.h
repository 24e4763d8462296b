// The plain text of a word-processing document (DOCX): the document part's paragraphs, in order,
// read from the zip archive in memory with libzip and parsed with pugixml. The archive part is
// read only up to a size limit, whatever its header claims, so a small archive that unpacks to
// gigabytes is refused quickly; the XML parser expands no entities and fetches nothing. Pure;
// any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veln::linux_platform::DocxText {

// Largest document part read: far above the text of any real document.
inline constexpr std::size_t kMaxDocumentPartBytes = 64u << 20;

// True when the bytes begin like a zip archive.
bool looksLikeZip(std::string_view bytes);
// Nothing when the bytes are not a zip archive holding "word/document.xml", or that part is
// damaged or larger than `maxPartBytes` unpacked.
std::optional<std::string> plainText(std::string_view bytes, std::size_t maxPartBytes = kMaxDocumentPartBytes);

} // namespace veln::linux_platform::DocxText
