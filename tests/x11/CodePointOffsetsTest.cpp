#include "platform/x11/CodePointOffsets.h"

#include <gtest/gtest.h>

namespace veln::x11 {
namespace {

TEST(CodePointOffsetsTest, ConvertsBetweenCodePointsAndUtf16Units)
{
    struct Case {
        const char* name;
        std::string text;
        std::int64_t codePoints;
        std::int64_t utf16;
    };
    // "é" is two bytes and one unit; the emoji four bytes, one code point and two units.
    const std::string emoji = "\xF0\x9F\x98\x80";
    const Case cases[] = {
        {"ascii", "hello", 3, 3},
        {"after a two-byte letter", "caf\xC3\xA9!", 4, 4},
        {"after an emoji", "a" + emoji + "b", 2, 3},
        {"end after an emoji", "a" + emoji, 2, 3},
        {"start", emoji, 0, 0},
        {"past the end clamps", "ab", 9, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CodePointOffsets::toUtf16(c.text, c.codePoints), c.utf16);
        EXPECT_EQ(CodePointOffsets::fromUtf16(c.text, c.utf16), std::min<std::int64_t>(c.codePoints, CodePointOffsets::codePointCount(c.text)));
    }
}

TEST(CodePointOffsetsTest, AUnitInsideASurrogatePairRoundsDownToItsCharacter)
{
    const std::string text = "a\xF0\x9F\x98\x80" "b";
    EXPECT_EQ(CodePointOffsets::fromUtf16(text, 2), 1);
    EXPECT_EQ(CodePointOffsets::fromUtf16(text, 3), 2);
    EXPECT_EQ(CodePointOffsets::codePointCount(text), 3);
    // A broken sequence still advances one byte at a time instead of running past the end.
    EXPECT_EQ(CodePointOffsets::codePointCount("\x80\x80"), 2);
}

} // namespace
} // namespace veln::x11
