#include "context/WritingIntentClassifier.h"
#include "base/Text.h"

#include "context/ContextText.h"
#include "context/WritingIntentTriggers.h"

#include <unicode/uchar.h>

#include <algorithm>

namespace veln::WritingIntentClassifier {

namespace {

constexpr std::size_t kDocumentView = 400;
constexpr std::size_t kLineTail = 80;
constexpr double kTypicalBonus = 0.5;

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

} // namespace

bool hasOpenQuote(std::string_view line)
{
    bool open = false;
    std::size_t i = 0;
    while (i < line.size()) {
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
    auto lastBreak = leftText.rfind('\n');
    std::string_view line = lastBreak == std::string_view::npos ? leftText : leftText.substr(lastBreak + 1);

    Views views;
    views.docTail = text::lowercased(text::graphemeSuffix(document, kDocumentView));
    views.docHead = text::lowercased(text::trimmed(text::graphemePrefix(document, kDocumentView)));
    views.lineHead = text::lowercased(ContextText::trimSpaces(line));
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
