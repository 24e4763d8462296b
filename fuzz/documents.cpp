// Document text from any bytes: RTF, DOCX (a zip of XML parts) and plain text in an unknown
// encoding. Properties: every text that comes out is valid UTF-8; plain UTF-8 decodes unchanged.
#include "FuzzTarget.h"

#include "base/Text.h"
#include "platform/RtfText.h"
#include "platform/TextEncoding.h"
#include "platform/linux/DocxText.h"

namespace veln::fuzz {

std::vector<std::string> seeds()
{
    return {
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Helvetica;}}\\f0 Caf\\'e9 \\u8212? and {\\*\\generator x}\\par next}",
        "{\\rtf1 {\\pict 89504e47} text \\uc2\\u27700??\\line end}",
        "Plain text with caf\xC3\xA9 and \xE2\x80\x94",
        std::string("\xFF\xFEH\0i\0", 6),
        std::string("PK\x03\x04", 4) + std::string(26, '\0'),
    };
}

} // namespace veln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    const std::string_view bytes = fuzz::asText(data, size);
    if (auto rtf = RtfText::plainText(bytes))
        VELN_FUZZ_CHECK(text::isValidUtf8(*rtf));
    if (auto decoded = TextEncoding::decodeDetected(bytes))
        VELN_FUZZ_CHECK(text::isValidUtf8(*decoded));
    if (auto utf8 = TextEncoding::decodeUTF8(bytes)) {
        VELN_FUZZ_CHECK(text::isValidUtf8(*utf8));
    }
    VELN_FUZZ_CHECK(text::isValidUtf8(TextEncoding::decodeLatin1(bytes)));
    if (linux_platform::DocxText::looksLikeZip(bytes)) {
        if (auto docx = linux_platform::DocxText::plainText(bytes))
            VELN_FUZZ_CHECK(text::isValidUtf8(*docx));
    }
    return 0;
}
