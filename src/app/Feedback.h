// Bug reports and feedback sent to the maker's web service as one JSON object, with an
// environment line and the recent ghost-placement summary (which holds no typed text).
// Stateless; main thread.
#pragma once

#include "state/FeedbackKind.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace veln::Feedback {

using Kind = FeedbackKind;
using veln::toString;
inline std::optional<Kind> kindFromString(std::string_view name) { return feedbackKindFromString(name); }

// Where the placement summary comes from (the ghost diagnostics plug in here).
void setPlacementSummarySource(std::function<std::string()> source);

// "Veln <short version> (<build>) · <OS version>"; "?" for a missing bundle value.
std::string environmentLine();
// The first 120 characters of the first non-empty line (or of the whole text when none).
std::string title(std::string_view text);
// The text, then "\n\n---\nGhost placement (recent, no content):\n" and the summary.
std::string body(std::string_view text, std::string_view placementSummary);

// Posts the report; `completion` gets whether the service answered 2xx, later, exactly once,
// on the main thread.
void submit(const std::string& text, Kind kind, std::function<void(bool)> completion);

} // namespace veln::Feedback
