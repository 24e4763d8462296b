// Measuring UTF-8 in UTF-16 units while checking it: every edge of the well-formed byte ranges,
// cut sequences at the end and before ASCII, and ASCII runs across the eight-byte steps.
#include "base/Text.h"
#include "base/Utf16Length.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veln {
namespace {

TEST(Utf16LengthTest, CountsWellFormedTextAndRefusesTheRest)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"empty", "", 0},
        {"ascii shorter than a step", "hello", 5},
        {"ascii over two steps and a bit", "We looked at the harbour", 24},
        {"two bytes", "pr\xc3\xbc" "ften", 7},
        {"three bytes", "\xe8\xa8\x88\xe7\x94\xbb", 2},
        {"four bytes take two units", "a\xf0\x9f\x98\x80" "b", 4},
        {"a real U+FFFD", "\xef\xbf\xbd", 1},
        {"the lowest of each width", std::string("\x00", 1) + "\xc2\x80\xe0\xa0\x80\xf0\x90\x80\x80", 5},
        {"the highest of each width", "\x7f\xdf\xbf\xed\x9f\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf", 6},
        {"non-ASCII after seven ASCII bytes", "abcdefg\xc3\xbc" "abcdefgh", 16},
        {"overlong two bytes", "\xc0\x80", std::nullopt},
        {"overlong two bytes, C1", "\xc1\xbf", std::nullopt},
        {"overlong three bytes", "\xe0\x9f\xbf", std::nullopt},
        {"a surrogate", "\xed\xa0\x80", std::nullopt},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", std::nullopt},
        {"past U+10FFFF", "\xf4\x90\x80\x80", std::nullopt},
        {"a lead that never starts anything", "\xf5\x80\x80\x80", std::nullopt},
        {"a lone continuation byte", "abc\x80", std::nullopt},
        {"cut at the end", "ab\xe2\x82", std::nullopt},
        {"cut before ASCII", "\xe2\x82" "abcdefgh", std::nullopt},
        {"a bad later continuation", "\xf0\x9f\x41\x80", std::nullopt},
        {"bad bytes after a long ASCII run", "abcdefghijklmnop\xff", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto length = text::utf16LengthIfValid(c.text);
        EXPECT_EQ(length, c.expected);
        // The same verdict as the checker, and when valid the same count as the plain measure.
        EXPECT_EQ(length.has_value(), text::isValidUtf8(c.text));
        if (length) {
            EXPECT_EQ(*length, text::utf16Length(c.text));
        }
    }
}

} // namespace
} // namespace veln
