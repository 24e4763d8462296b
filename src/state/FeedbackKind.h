// The kind of a report sent to the maker's issue service, sent by its raw name. A plain value
// shared by the control panel (which lets the user choose it) and the shell's sender; any thread.
#pragma once

#include <optional>
#include <string_view>

namespace veln {

enum class FeedbackKind { bug, feedback };

// The raw name: "bug" or "feedback".
std::string_view toString(FeedbackKind kind);
// Exactly the two raw names, case-sensitive; anything else is no kind.
std::optional<FeedbackKind> feedbackKindFromString(std::string_view raw);

} // namespace veln
