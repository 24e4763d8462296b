#include "context/WritingIntentClassifier.h"
#include "base/Text.h"

#include "context/ContextText.h"
#include "context/WritingIntentTriggers.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstring>

namespace veln::WritingIntentClassifier {

namespace {

constexpr std::size_t kDocumentView = 400;
constexpr std::size_t kLineTail = 80;
constexpr double kTypicalBonus = 0.5;

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The longest needle a leading trigger compares with the start of the line, in bytes.
std::size_t longestLeadingNeedle()
{
    static const std::size_t longest = [] {
        std::size_t bytes = 0;
        for (WritingIntent intent : allWritingIntents) {
            for (const auto* list : {&WritingIntentTriggers::positives(intent), &WritingIntentTriggers::negatives(intent)}) {
                for (const auto& trigger : *list) {
                    if (trigger.position == IntentTrigger::Position::leading)
                        bytes = std::max(bytes, trigger.needle.size());
                }
            }
        }
        return bytes;
    }();
    return longest;
}

// The first `byte` at or after `from`, else the end of the text.
std::size_t findByte(std::string_view text, unsigned char byte, std::size_t from)
{
    const void* found = std::memchr(text.data() + from, byte, text.size() - from);
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
}

bool isLineSpace(char32_t c)
{
    return text::isWhitespace(c) && !text::isNewline(c);
}

// The start of the line the leading triggers read: trimmed of spaces at both ends and cut to
// `characters`. Only the cut is lower-cased, so a long line costs no more than a short one.
std::string_view lineStart(std::string_view line, std::size_t characters)
{
    std::size_t end = line.size();
    while (end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(line[start]) & 0xC0) == 0x80)
            --start;
        std::size_t at = start;
        if (!isLineSpace(text::nextCodePoint(line, at)))
            break;
        end = start;
    }
    std::size_t begin = 0;
    while (begin < end) {
        std::size_t at = begin;
        if (!isLineSpace(text::nextCodePoint(line, at)))
            break;
        begin = at;
    }
    const std::string_view trimmed = line.substr(begin, end - begin);
    std::size_t cut = text::graphemePrefixBytes(trimmed, characters);
    // A capital sigma lower-cases by what follows it, looking past case-ignorable characters
    // (apostrophes, accents): keep those and the character after them, so every sigma before the
    // cut maps as it does in the whole line.
    while (cut < trimmed.size()) {
        std::size_t next = cut;
        const char32_t c = text::nextCodePoint(trimmed, next);
        cut = next;
        if (!u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE))
            break;
    }
    return trimmed.substr(0, cut);
}

} // namespace

bool hasOpenQuote(std::string_view line)
{
    bool open = false;
    std::size_t i = 0;
    // Only '"' (0x22) and the curly quotes (E2 80 9C, E2 80 9D) matter: two vectorised scans find
    // the bytes that can begin one, so a long line is not decoded character by character.
    std::size_t nextStraight = findByte(line, '"', 0);
    std::size_t nextCurly = findByte(line, 0xE2, 0);
    while (i < line.size()) {
        if (nextStraight < i)
            nextStraight = findByte(line, '"', i);
        if (nextCurly < i)
            nextCurly = findByte(line, 0xE2, i);
        i = std::min(nextStraight, nextCurly);
        if (i == line.size())
            break;
        char32_t c = text::nextCodePoint(line, i);
        if (c != 0x22 && c != 0x201C && c != 0x201D)
            continue;
        // A quote carrying a combining mark is another character, not a quotation mark.
        if (i < line.size()) {
            std::size_t peek = i;
            char32_t next = text::nextCodePoint(line, peek);
            if (u_hasBinaryProperty(static_cast<UChar32>(next), UCHAR_GRAPHEME_EXTEND) || next == 0x200D)
                continue;
        }
        if (c == 0x22)
            open = !open;
        else
            open = (c == 0x201C);
    }
    return open;
}

Views makeViews(std::string_view leftText, const std::optional<std::string>& recentDoc)
{
    std::string_view document = recentDoc ? std::string_view(*recentDoc) : leftText;
    std::string_view line = ContextText::lastLine(leftText);

    Views views;
    views.docTail = text::lowercased(text::graphemeSuffix(document, kDocumentView));
    views.docHead = text::lowercased(text::trimmed(text::graphemePrefix(document, kDocumentView)));
    // Every character lower-cases to at least one byte: this many characters cover the longest
    // needle even after lower-casing.
    views.lineHead = text::lowercased(lineStart(line, longestLeadingNeedle() + 2));
    views.lineTail = text::lowercased(text::graphemeSuffix(line, kLineTail));
    views.openQuote = hasOpenQuote(line);
    return views;
}

bool matches(const IntentTrigger& trigger, const Views& views)
{
    switch (trigger.position) {
    case IntentTrigger::Position::leading: return views.lineHead.starts_with(trigger.needle);
    case IntentTrigger::Position::docLeading: return views.docHead.starts_with(trigger.needle);
    case IntentTrigger::Position::trailing:
        return endsWith(views.lineTail, trigger.needle)
            || (endsWith(views.lineTail, " ")
                && endsWith(std::string_view(views.lineTail).substr(0, views.lineTail.size() - 1), trigger.needle));
    case IntentTrigger::Position::contains: return views.docTail.find(trigger.needle) != std::string::npos;
    case IntentTrigger::Position::openQuote: return views.openQuote;
    case IntentTrigger::Position::regex: return false;
    }
    return false;
}

WritingIntentDecision classify(std::string_view leftText, std::string_view /*rightText*/, ActivityKind activity,
                               const std::optional<std::string>& recentDoc)
{
    Views views = makeViews(leftText, recentDoc);
    WritingIntent typical = WritingIntents::typicalIntent(activity);

    WritingIntentDecision decision;
    for (WritingIntent intent : allWritingIntents) {
        if (intent == WritingIntent::generalProse)
            continue;
        double score = 0;
        for (const auto& trigger : WritingIntentTriggers::positives(intent)) {
            if (matches(trigger, views))
                score += trigger.weight;
        }
        for (const auto& trigger : WritingIntentTriggers::negatives(intent)) {
            if (matches(trigger, views))
                score -= trigger.weight;
        }
        if (intent == typical)
            score += kTypicalBonus;
        if (score > 0)
            decision.scores.emplace(intent, score);
    }

    if (decision.scores.empty()) {
        decision.intent = typical;
        decision.confidence = 0;
        return decision;
    }
    // The map iterates in declaration order and only a strictly higher score replaces the best,
    // so equal best scores resolve to the intent declared first (at confidence 0).
    auto best = decision.scores.begin();
    for (auto it = decision.scores.begin(); it != decision.scores.end(); ++it) {
        if (it->second > best->second)
            best = it;
    }
    double runnerUp = 0;
    for (auto it = decision.scores.begin(); it != decision.scores.end(); ++it) {
        if (it != best)
            runnerUp = std::max(runnerUp, it->second);
    }
    decision.intent = best->first;
    decision.confidence = std::min((best->second - runnerUp) / 3.0, 1.0);
    return decision;
}

} // namespace veln::WritingIntentClassifier
