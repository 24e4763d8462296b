// The budgets and capture settings of the context machinery for one model tier: the larger the
// model, the more context it is given. Immutable values from one fixed table; any thread.
#pragma once

#include "state/ModelChoice.h"

#include <array>
#include <optional>
#include <string_view>

namespace veln {

struct ContextProfile {
    enum class DocumentReadDepth { pathsOnly, summaries, full };
    static constexpr std::array<DocumentReadDepth, 3> allDocumentReadDepths{
        DocumentReadDepth::pathsOnly, DocumentReadDepth::summaries, DocumentReadDepth::full};

    int briefBudgetChars = 0;
    int leftContextChars = 0;
    int maxWords = 0;
    bool screenshotEnabled = false;
    int screenshotResolution = 0;
    double screenshotCadenceSec = 0;
    int recentScreensKept = 0;
    DocumentReadDepth documentReadDepth = DocumentReadDepth::pathsOnly;
    int maxDocChars = 0;
    double browserRetentionSec = 0;

    bool operator==(const ContextProfile&) const = default;

    static ContextProfile forModel(ModelChoice tier);
    // Exactly "pathsOnly", "summaries" or "full" (case-sensitive).
    static std::optional<DocumentReadDepth> documentReadDepthFromString(std::string_view raw);
};

std::string_view toString(ContextProfile::DocumentReadDepth depth);

} // namespace veln
