// Decides from the text before the caret what kind of writing the user is doing: weighted phrase
// triggers minus counter-triggers, a bonus for the front application's typical intent, and the gap
// to the runner-up as confidence. Stateless; any thread.
#pragma once

#include "capture/ActivityKind.h"
#include "context/IntentTrigger.h"
#include "context/WritingIntentDecision.h"

#include <optional>
#include <string>
#include <string_view>

namespace veln::WritingIntentClassifier {

// The views of the text the triggers are tested against.
struct Views {
    std::string docTail;  // last 400 characters of the document, lower-cased
    std::string docHead;  // first 400 characters of the document, trimmed, lower-cased
    std::string lineHead; // start of the current line trimmed of spaces and tabs, lower-cased, as
                          // long as the longest leading trigger needs
    std::string lineTail; // last 80 characters of the current line, lower-cased
    bool openQuote = false;
};

// `rightText` is accepted and not used. `recentDoc`, when given, replaces `leftText` for the
// docLeading and contains tests.
WritingIntentDecision classify(std::string_view leftText, std::string_view rightText, ActivityKind activity,
                               const std::optional<std::string>& recentDoc = std::nullopt);

Views makeViews(std::string_view leftText, const std::optional<std::string>& recentDoc);
bool matches(const IntentTrigger& trigger, const Views& views);
// Whether a quotation is open at the end of the line: '"' flips, '“' opens, '”' closes.
bool hasOpenQuote(std::string_view line);

} // namespace veln::WritingIntentClassifier
