// The class of the frontmost application, as the classifier sees it. A plain value, any thread.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace veln {

enum class ActivityKind { codeEditor, browser, mail, chat, notes, document, terminal, design, spreadsheet, other };

inline constexpr std::array<ActivityKind, 10> allActivityKinds{
    ActivityKind::codeEditor, ActivityKind::browser, ActivityKind::mail,     ActivityKind::chat,
    ActivityKind::notes,      ActivityKind::document, ActivityKind::terminal, ActivityKind::design,
    ActivityKind::spreadsheet, ActivityKind::other};

// The case name, e.g. "codeEditor".
std::string_view toString(ActivityKind kind);
// Exactly the ten case names, case-sensitive; anything else gives nothing.
std::optional<ActivityKind> activityKindFromString(std::string_view raw);

} // namespace veln
