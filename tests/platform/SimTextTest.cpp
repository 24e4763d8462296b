// The simulated fields' UTF-16 text read back as UTF-8: every script, supplementary characters,
// and halves of surrogate pairs, which a real text view answers with U+FFFD.
#include "platform/sim/SimText.h"
#include "platform/sim/Utf8Copy.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(SimTextTest, ToUtf8OfEveryWidthAndOfBrokenPairs)
{
    struct Case { const char* name; std::u16string utf16; std::string utf8; };
    const Case cases[] = {
        {"empty", u"", ""},
        {"ascii", u"See you", "See you"},
        {"two bytes", u"pr\u00fcften \u03c3\u03c7", "pr\xc3\xbc" "ften \xcf\x83\xcf\x87"},
        {"three bytes", u"\u8a08\u753b \u2014", "\xe8\xa8\x88\xe7\x94\xbb \xe2\x80\x94"},
        {"a pair", u"a\U0001F600b", "a\xf0\x9f\x98\x80" "b"},
        {"a lone lead", std::u16string(u"a") + char16_t(0xD83D) + u"b", "a\xef\xbf\xbd" "b"},
        {"a lone trail", std::u16string(u"a") + char16_t(0xDE00), "a\xef\xbf\xbd"},
        {"a lead at the end", std::u16string(1, char16_t(0xD83D)), "\xef\xbf\xbd"},
        {"two leads then a trail", std::u16string{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)},
         "\xef\xbf\xbd\xf0\x9f\x98\x80"},
        {"the last scalars of each width", std::u16string{char16_t(0x7F), char16_t(0x7FF), char16_t(0xFFFF)} + u"\U0010FFFF",
         "\x7f\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sim::SimText::toUtf8(c.utf16), c.utf8);
    }
    const std::string mixed = "Wir pr\xc3\xbc" "ften \xe8\xa8\x88\xe7\x94\xbb \xf0\x9f\x98\x80 done";
    EXPECT_EQ(sim::SimText::toUtf8(sim::SimText::fromUtf8(mixed)), mixed);
}

// The copy kept between reads must read as a fresh conversion whatever changed, pairs included.
TEST(SimTextTest, KeptUtf8CopyFollowsEveryChange)
{
    const char16_t lead = 0xD83D;
    const char16_t trail = 0xDE00;
    const std::u16string longText(3000, u'\u00fc');
    struct Step { const char* name; std::u16string text; };
    const Step steps[] = {
        {"first read", u"Dear Ann, \u8a08\u753b"},
        {"unchanged", u"Dear Ann, \u8a08\u753b"},
        {"a letter typed at the end", u"Dear Ann, \u8a08\u753b!"},
        {"a letter changed early", u"Near Ann, \u8a08\u753b!"},
        {"cut short", u"Near"},
        {"a lone lead at the end", u"Near" + std::u16string(1, lead)},
        {"its trail typed after it", u"Near" + std::u16string{lead, trail}},
        {"the trail replaced by a letter", u"Near" + std::u16string(1, lead) + u"x"},
        {"emptied", u""},
        {"a long text past the compared blocks", longText + u"a"},
        {"a change inside the first block", u"x" + longText.substr(1) + u"a"},
        {"a change after the blocks", u"x" + longText.substr(1) + u"b\U0001F600"},
    };
    sim::Utf8Copy copy;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(copy.of(step.text), sim::SimText::toUtf8(step.text));
    }
}

} // namespace
} // namespace veln
