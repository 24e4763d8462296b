// Measuring UTF-8 in UTF-16 units while checking it: every edge of the well-formed byte ranges,
// cut sequences at the end and before ASCII, and ASCII runs across the eight-byte steps.
#include "base/Text.h"
#include "base/Utf16Length.h"
#include "base/Utf16LengthCache.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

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

TEST(Utf16LengthTest, TheCacheAnswersAsTheFullMeasureWhateverChangesBetweenTwoTexts)
{
    // Texts one after another as a field is read at each key: edits at the end, in the middle and
    // at the start, inside multi-byte characters, around the eight-byte steps, and bytes that
    // break the text and mend it again.
    const std::vector<std::string> pieces = {"a", "b", " ", "\xc3\xbc", "\xc3\xa9", "\xce\xb1",  "\xe8\xa8\x88",
                                             "\xe8\xa8\x89", "\xf0\x9f\x98\x80", "\xf0\x9f\x98\x81", "\xc3", "\x80",
                                             "\xed\xa0\x80", "abcdefgh"};
    std::mt19937 random(7);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    text::Utf16LengthCache cache;
    std::string current = "We looked at the harbour \xe8\xa8\x88\xe7\x94\xbb plans";
    int validSteps = 0;
    std::string lastWellFormed = current;
    for (int step = 0; step < 20000; ++step) {
        const std::size_t at = current.empty() ? 0 : pick(current.size() + 1);
        switch (pick(5)) {
        case 0: // typed at the end
            current += pieces[pick(pieces.size())];
            break;
        case 1: // typed anywhere, even inside a character
            current.insert(at, pieces[pick(pieces.size())]);
            break;
        case 2: // bytes taken away anywhere
            current.erase(std::min(at, current.size()), 1 + pick(4));
            break;
        case 3: // a byte replaced
            if (!current.empty())
                current[std::min(at, current.size() - 1)] = pieces[pick(pieces.size())][0];
            break;
        case 4: { // a whole character replaced by another, often of the same lead byte
            std::size_t start = std::min(at, current.size());
            while (start > 0 && start < current.size() && (static_cast<unsigned char>(current[start]) & 0xC0) == 0x80)
                --start;
            std::size_t end = start + (start < current.size() ? 1 : 0);
            while (end < current.size() && (static_cast<unsigned char>(current[end]) & 0xC0) == 0x80)
                ++end;
            current.replace(start, end - start, pieces[pick(10)]);
            break;
        }
        }
        if (current.size() > 400)
            current.erase(0, 100);
        const auto expected = text::utf16LengthIfValid(current);
        const auto cached = cache.ifValid(current);
        ASSERT_EQ(cached, expected) << "step " << step;
        validSteps += expected ? 1 : 0;
        // A broken text is measured, then mostly mended: most edits start from well-formed text.
        if (expected)
            lastWellFormed = current;
        else if (pick(5) != 0)
            current = lastWellFormed;
    }
    EXPECT_GT(validSteps, 5000) << validSteps << ": the edits left the text broken too often to test the cache";
}

} // namespace
} // namespace veln
