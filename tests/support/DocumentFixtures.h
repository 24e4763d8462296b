// Documents made on the spot for the document tests and benchmarks: PDFs drawn with Cairo's PDF
// surface (real text objects, one page per entry), DOCX archives written with libzip, and a zip
// bomb. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace veln::test {

// One page per entry; each page shows its text in lines broken at line feeds. An empty entry
// makes a page without text.
std::string makePdf(const std::vector<std::string>& pages);
// PNG bytes of black text on white, one entry per line, large enough for text recognition.
std::string makeTextPng(const std::vector<std::string>& lines);
// A DOCX whose body holds one paragraph per entry.
std::string makeDocx(const std::vector<std::string>& paragraphs);
// A valid DOCX whose document part unpacks to `unpackedBytes` of spaces inside a paragraph.
std::string makeZipBomb(std::size_t unpackedBytes);
// A zip archive holding the given (name, bytes) entries, compressed.
std::string makeZip(const std::vector<std::pair<std::string, std::string>>& entries);

} // namespace veln::test
