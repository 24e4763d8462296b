// Turns the recent behaviour events, the text being typed and the user's self-description into the
// short context brief the model reads: filtered by age and relevance, weighted by the detected
// writing intent, packed into a character budget, rendered oldest first as plain sentences.
// Stateless; any thread (the coordinator calls it on main).
#pragma once

#include "base/Clock.h"
#include "capture/ActivityKind.h"
#include "context/BehaviorEvent.h"
#include "context/ContextText.h"
#include "context/WritingIntentDecision.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::SituationComposer {

struct Request {
    std::string_view nowTyping;                 // everything before the caret
    const std::vector<BehaviorEvent>* events{}; // candidates in any order (order breaks ties)
    std::string_view profile;                   // the user's self-description, may be empty
    int budgetChars = 0;                        // character budget of the brief
    WallTime now;                               // reference time for ages
    ActivityKind activity = ActivityKind::other;
    int recentScreensKept = 0;                  // screen and browser events the brief may hold
    double prevSurfaceWindow = 0;               // seconds an earlier surface stays eligible
};

// The brief; empty when nothing qualifies.
std::string compose(const Request& request);
std::string compose(std::string_view nowTyping, const std::vector<BehaviorEvent>& events, std::string_view profile,
                    int budgetChars, WallTime now, ActivityKind activity, int recentScreensKept,
                    double prevSurfaceWindow);

// Whether the last 40 characters of the text hold a self-introduction or sign-off phrase.
bool isSelfIntro(std::string_view text);
// The name in a self-description (after "called", "named", "name is", "name's", or else after
// "I'm"/"I am" when written with a capital), its first character upper-cased.
std::optional<std::string> extractName(std::string_view text);

// How much an event is worth per character of budget. `cost` is its text's characters (a copied
// text counted up to 160) plus 2; `rank` is score / cost.
struct EventScore {
    double score = 0;
    std::size_t cost = 0;
    double rank = 0;
};
EventScore scoreEvent(const BehaviorEvent& event, const ContextText::WordSet& eventWords,
                      const ContextText::WordSet& typedWords, const WritingIntentDecision& decision, bool isCurrent,
                      WallTime now);

// One event as one sentence; `isCurrent` is false for a surface event that is no longer the
// newest of its kind.
std::string render(const BehaviorEvent& event, bool isCurrent);

} // namespace veln::SituationComposer
