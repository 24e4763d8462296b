// Turns what the user has selected in the focused element into a context line with a
// de-duplication key, unless the app is sensitive, the field is secure, or the selection is short,
// looks like an address, is part of the text being edited or is itself sensitive. Stateless; main thread.
#pragma once

#include "capture/ActivityKind.h"
#include "platform/AXValue.h"

#include <optional>
#include <string>
#include <string_view>

namespace veln::AXContentReader {

struct Extract {
    // "Selected text: " and the selection, at most 1000 characters of it.
    std::string text;
    // "sel:", the character count, ":" and the hash; equal within one run of the program only.
    std::string key;

    bool operator==(const Extract&) const = default;
};

// `kind` is not consulted; `surrounding` is the text the user is editing (the context's leftText).
std::optional<Extract> extract(const AXElement& element, std::string_view bundleID, ActivityKind kind,
                               std::string_view surrounding);
bool looksLikeURL(std::string_view text);

} // namespace veln::AXContentReader
