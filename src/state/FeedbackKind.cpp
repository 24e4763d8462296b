#include "state/FeedbackKind.h"

namespace veln {

std::string_view toString(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::bug: return "bug";
    case FeedbackKind::feedback: return "feedback";
    }
    return "feedback";
}

std::optional<FeedbackKind> feedbackKindFromString(std::string_view raw)
{
    if (raw == "bug")
        return FeedbackKind::bug;
    if (raw == "feedback")
        return FeedbackKind::feedback;
    return std::nullopt;
}

} // namespace veln
