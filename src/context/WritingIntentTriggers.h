// The classifier's constant phrase lists: per intent (all but generalProse) one list of triggers
// and one of counter-triggers. Built once on first use, never changed; any thread.
#pragma once

#include "context/IntentTrigger.h"
#include "context/WritingIntent.h"

#include <initializer_list>
#include <vector>

namespace veln::WritingIntentTriggers {

using List = std::vector<IntentTrigger>;

const List& selfIntroduction();
const List& messageReply();
const List& creativeFiction();
const List& referenceWriting();
const List& formFilling();
const List& searchQuery();
const List& noteTaking();
const List& technicalWriting();
const List& transactional();

const List& selfIntroductionNegatives();
const List& messageReplyNegatives();
const List& creativeFictionNegatives();
const List& referenceWritingNegatives();
const List& formFillingNegatives();
const List& searchQueryNegatives();
const List& noteTakingNegatives();
const List& technicalWritingNegatives();
const List& transactionalNegatives();

// The list of an intent (empty for generalProse, which is never scored).
const List& positives(WritingIntent intent);
const List& negatives(WritingIntent intent);

// Short names of the positions, for the tables of the list files.
namespace Positions {
inline constexpr IntentTrigger::Position leading = IntentTrigger::Position::leading;
inline constexpr IntentTrigger::Position docLeading = IntentTrigger::Position::docLeading;
inline constexpr IntentTrigger::Position trailing = IntentTrigger::Position::trailing;
inline constexpr IntentTrigger::Position contains = IntentTrigger::Position::contains;
inline constexpr IntentTrigger::Position openQuote = IntentTrigger::Position::openQuote;
} // namespace Positions

// Table helper for the list files: one row of needles sharing a position and a weight.
void addRow(List& list, IntentTrigger::Position position, double weight, std::initializer_list<const char*> needles);

} // namespace veln::WritingIntentTriggers
