// The ten kinds of writing the intent classifier tells apart, and how strongly each kind of
// behaviour event supports writing of an intent. Plain values; any thread.
#pragma once

#include "capture/ActivityKind.h"
#include "context/BehaviorEvent.h"

#include <array>
#include <optional>
#include <string_view>

namespace veln {

// Declaration order is the scoring order and breaks ties between equal best scores.
enum class WritingIntent {
    selfIntroduction,
    messageReply,
    creativeFiction,
    referenceWriting,
    formFilling,
    searchQuery,
    noteTaking,
    technicalWriting,
    transactional,
    generalProse,
};

inline constexpr std::array<WritingIntent, 10> allWritingIntents{
    WritingIntent::selfIntroduction, WritingIntent::messageReply,    WritingIntent::creativeFiction,
    WritingIntent::referenceWriting, WritingIntent::formFilling,     WritingIntent::searchQuery,
    WritingIntent::noteTaking,       WritingIntent::technicalWriting, WritingIntent::transactional,
    WritingIntent::generalProse,
};

std::string_view toString(WritingIntent intent);
std::optional<WritingIntent> writingIntentFromString(std::string_view name);

enum class SourcePolicy { supporting, primary, neutral, unrelated };

std::string_view toString(SourcePolicy policy);
std::optional<SourcePolicy> sourcePolicyFromString(std::string_view name);

namespace WritingIntents {

// How an event kind supports writing of `intent` (its registration in ContextSources).
SourcePolicy policy(WritingIntent intent, BehaviorEvent::Kind kind);
// The factor a confident intent gives an event of that policy.
double factor(SourcePolicy policy);
// The intent that is typical of an application kind.
WritingIntent typicalIntent(ActivityKind activity);

} // namespace WritingIntents

} // namespace veln
