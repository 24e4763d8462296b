// The text helpers on any bytes: UTF-8 repair, character cuts, UTF-16 offsets and case mapping.
// Properties: repair gives valid UTF-8, keeps valid text and is idempotent; cuts at characters
// put the text back together; UTF-16 offsets round down and stay in the text; every helper that
// returns text returns valid UTF-8.
#include "FuzzTarget.h"

#include "base/Text.h"

namespace veln::fuzz {

std::vector<std::string> seeds()
{
    return {
        "Hello, world",
        "caf\xC3\xA9 cafe\xCC\x81 \xF0\x9F\x98\x80 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
        "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xC4\xB0stanbul Stra\xC3\x9F" "e",
        "a\r\nb\xE2\x80\xA8" "c",
        std::string("\xFF\xFE\xC3\x28\xED\xA0\x80\xF4\x90\x80\x80\xE2\x82", 13),
        "\xE1\x84\x80\xE1\x85\xA1\xE1\x86\xA8 \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
    };
}

} // namespace veln::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    const std::string_view raw = fuzz::asText(data, size);
    const std::string repaired = text::repairUtf8(raw);
    VELN_FUZZ_CHECK(text::isValidUtf8(repaired));
    VELN_FUZZ_CHECK(text::repairUtf8(repaired) == repaired);
    if (text::isValidUtf8(raw))
        VELN_FUZZ_CHECK(repaired == raw);
    VELN_FUZZ_CHECK(text::utf16Length(raw) == text::utf16Length(repaired));

    const std::size_t count = text::graphemeCount(repaired);
    for (std::size_t n : {std::size_t(0), std::size_t(1), size % 7, count / 2, count, count + 1}) {
        const std::string prefix = text::graphemePrefix(repaired, n);
        VELN_FUZZ_CHECK(prefix + text::dropFirstGraphemes(repaired, n) == repaired);
        VELN_FUZZ_CHECK(text::graphemePrefixBytes(repaired, n) == prefix.size());
        VELN_FUZZ_CHECK(text::graphemeCount(prefix) == std::min(n, count));
        const std::string suffix = text::graphemeSuffix(repaired, n);
        VELN_FUZZ_CHECK(text::dropLastGraphemes(repaired, n) + suffix == repaired);
        VELN_FUZZ_CHECK(text::graphemeSuffixStart(repaired, n) == repaired.size() - suffix.size());
    }

    const std::size_t units = text::utf16Length(repaired);
    for (std::size_t k : {std::size_t(0), std::size_t(1), size % 11, units / 2, units, units + 3}) {
        const std::size_t byte = text::utf16OffsetToByte(repaired, k);
        VELN_FUZZ_CHECK(byte <= repaired.size());
        VELN_FUZZ_CHECK(text::byteOffsetToUtf16(repaired, byte) <= k);
        VELN_FUZZ_CHECK(text::isValidUtf8(text::utf16Prefix(raw, k)));
        VELN_FUZZ_CHECK(text::isValidUtf8(text::utf16Substring(raw, k / 2, k)));
    }
    VELN_FUZZ_CHECK(text::utf16Prefix(repaired, units) == repaired);

    VELN_FUZZ_CHECK(text::isValidUtf8(text::lowercased(raw)));
    VELN_FUZZ_CHECK(text::isValidUtf8(text::uppercased(raw)));
    VELN_FUZZ_CHECK(text::isValidUtf8(text::caseFolded(raw)));
    const std::string trimmed = text::trimmed(repaired);
    VELN_FUZZ_CHECK(repaired.find(trimmed) != std::string::npos);
    return 0;
}
