#include "context/WritingIntent.h"

#include "context/ContextSources.h"

namespace veln {

std::string_view toString(WritingIntent intent)
{
    switch (intent) {
    case WritingIntent::selfIntroduction: return "selfIntroduction";
    case WritingIntent::messageReply: return "messageReply";
    case WritingIntent::creativeFiction: return "creativeFiction";
    case WritingIntent::referenceWriting: return "referenceWriting";
    case WritingIntent::formFilling: return "formFilling";
    case WritingIntent::searchQuery: return "searchQuery";
    case WritingIntent::noteTaking: return "noteTaking";
    case WritingIntent::technicalWriting: return "technicalWriting";
    case WritingIntent::transactional: return "transactional";
    case WritingIntent::generalProse: return "generalProse";
    }
    return "generalProse";
}

std::optional<WritingIntent> writingIntentFromString(std::string_view name)
{
    for (WritingIntent intent : allWritingIntents) {
        if (toString(intent) == name)
            return intent;
    }
    return std::nullopt;
}

std::string_view toString(SourcePolicy policy)
{
    switch (policy) {
    case SourcePolicy::supporting: return "supporting";
    case SourcePolicy::primary: return "primary";
    case SourcePolicy::neutral: return "neutral";
    case SourcePolicy::unrelated: return "unrelated";
    }
    return "neutral";
}

std::optional<SourcePolicy> sourcePolicyFromString(std::string_view name)
{
    for (SourcePolicy policy : {SourcePolicy::supporting, SourcePolicy::primary, SourcePolicy::neutral,
                                SourcePolicy::unrelated}) {
        if (toString(policy) == name)
            return policy;
    }
    return std::nullopt;
}

namespace WritingIntents {

SourcePolicy policy(WritingIntent intent, BehaviorEvent::Kind kind)
{
    return ContextSources::of(kind).policies[static_cast<std::size_t>(intent)];
}

double factor(SourcePolicy policy)
{
    switch (policy) {
    case SourcePolicy::supporting: return 1.3;
    case SourcePolicy::primary: return 1.6;
    case SourcePolicy::neutral: return 1.0;
    case SourcePolicy::unrelated: return 1.0;
    }
    return 1.0;
}

WritingIntent typicalIntent(ActivityKind activity)
{
    switch (activity) {
    case ActivityKind::mail:
    case ActivityKind::chat: return WritingIntent::messageReply;
    case ActivityKind::spreadsheet: return WritingIntent::formFilling;
    case ActivityKind::notes: return WritingIntent::noteTaking;
    case ActivityKind::codeEditor:
    case ActivityKind::terminal: return WritingIntent::technicalWriting;
    case ActivityKind::browser:
    case ActivityKind::document:
    case ActivityKind::design:
    case ActivityKind::other: return WritingIntent::generalProse;
    }
    return WritingIntent::generalProse;
}

} // namespace WritingIntents

} // namespace veln
