// The text before the caret as the situation composer and the intent classifier read it, from any
// bytes (repaired, as the focus reader hands it over). Properties: the bounded readings agree with
// reading the whole text (the normal form, the start of the line, the open quote), and the brief
// is valid UTF-8.
#include "FuzzTarget.h"

#include "base/Text.h"
#include "context/ContextText.h"
#include "context/SituationComposer.h"
#include "context/WritingIntentClassifier.h"

#include <unicode/uchar.h>

namespace veln::fuzz {

std::vector<std::string> seeds()
{
    return {
        "Dear Ann,\n\nthanks for the notes. My name is Tovi and \"the quay",
        "  \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 \xCE\xA3\xCE\x91\xCE\xA3 \xE2\x80\x9Cquoted\xE2\x80\x9D how to fix",
        "Kind regards,\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x80\x94 \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
    };
}

} // namespace veln::fuzz

namespace {

// Whole-line reading, as the classifier did before it skipped to the bytes that can begin a quote.
bool openQuoteByDecoding(std::string_view line)
{
    bool open = false;
    std::size_t i = 0;
    while (i < line.size()) {
        const char32_t c = veln::text::nextCodePoint(line, i);
        if (c != 0x22 && c != 0x201C && c != 0x201D)
            continue;
        if (i < line.size()) {
            std::size_t peek = i;
            const char32_t next = veln::text::nextCodePoint(line, peek);
            if (u_hasBinaryProperty(static_cast<UChar32>(next), UCHAR_GRAPHEME_EXTEND) || next == 0x200D)
                continue;
        }
        if (c == 0x22)
            open = !open;
        else
            open = c == 0x201C;
    }
    return open;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace veln;
    const std::string typed = text::repairUtf8(fuzz::asText(data, size));

    const std::string whole = ContextText::normalised(typed);
    for (std::size_t limit : {std::size_t(0), std::size_t(8), whole.size(), whole.size() + 1, size}) {
        const auto bounded = ContextText::normalised(typed, limit);
        if (whole.size() <= limit)
            VELN_FUZZ_CHECK(bounded && *bounded == whole);
        else
            VELN_FUZZ_CHECK(!bounded);
    }
    const std::string_view recent = ContextText::recentWords(typed, size % 64);
    VELN_FUZZ_CHECK(std::string_view(typed).ends_with(recent));
    const std::string_view line = ContextText::lastLine(typed);
    VELN_FUZZ_CHECK(line.find('\n') == std::string_view::npos && std::string_view(typed).ends_with(line));

    const auto views = WritingIntentClassifier::makeViews(typed, std::nullopt);
    // The last character of the cut may lower-case differently (a final sigma); the rest is the
    // start of the whole line.
    VELN_FUZZ_CHECK(text::lowercased(ContextText::trimSpaces(line)).starts_with(text::dropLastGraphemes(views.lineHead, 1)));
    VELN_FUZZ_CHECK(WritingIntentClassifier::hasOpenQuote(line) == openQuoteByDecoding(line));

    std::vector<BehaviorEvent> events(2);
    events[0].kind = BehaviorEvent::Kind::clipboard;
    events[0].text = std::string(recent) + " copied";
    events[1].kind = BehaviorEvent::Kind::search;
    events[1].text = typed.substr(0, text::graphemePrefixBytes(typed, 30));
    const std::string brief = SituationComposer::compose(typed, events, "I'm called Tovi", 400, WallTime{},
                                                         ActivityKind::mail, 2, 45);
    VELN_FUZZ_CHECK(text::isValidUtf8(brief));
    (void)SituationComposer::isSelfIntro(typed);
    (void)SituationComposer::extractName(typed);
    return 0;
}
