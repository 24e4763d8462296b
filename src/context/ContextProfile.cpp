#include "context/ContextProfile.h"

namespace veln {

std::string_view toString(ContextProfile::DocumentReadDepth depth)
{
    switch (depth) {
    case ContextProfile::DocumentReadDepth::pathsOnly: return "pathsOnly";
    case ContextProfile::DocumentReadDepth::summaries: return "summaries";
    case ContextProfile::DocumentReadDepth::full: return "full";
    }
    return "pathsOnly";
}

std::optional<ContextProfile::DocumentReadDepth> ContextProfile::documentReadDepthFromString(std::string_view raw)
{
    for (DocumentReadDepth depth : allDocumentReadDepths) {
        if (toString(depth) == raw)
            return depth;
    }
    return std::nullopt;
}

ContextProfile ContextProfile::forModel(ModelChoice tier)
{
    using D = DocumentReadDepth;
    // Columns indexed by the tier's position: zuvo, varo, drume.
    static constexpr int briefBudget[] = {300, 440, 640};
    static constexpr int leftContext[] = {2400, 2400, 4000};
    static constexpr int maxWords[] = {8, 12, 14};
    static constexpr double cadence[] = {4.0, 2.5, 2.0};
    static constexpr int screensKept[] = {2, 2, 3};
    static constexpr D readDepth[] = {D::summaries, D::full, D::full};
    static constexpr int maxDoc[] = {2000, 4000, 8000};
    static constexpr double retention[] = {40.0, 45.0, 60.0};

    int index = static_cast<int>(tier);
    if (index < 0 || index > 2)
        index = 0;
    ContextProfile profile;
    profile.briefBudgetChars = briefBudget[index];
    profile.leftContextChars = leftContext[index];
    profile.maxWords = maxWords[index];
    profile.screenshotEnabled = true;
    profile.screenshotResolution = 512 + 256 * index;
    profile.screenshotCadenceSec = cadence[index];
    profile.recentScreensKept = screensKept[index];
    profile.documentReadDepth = readDepth[index];
    profile.maxDocChars = maxDoc[index];
    profile.browserRetentionSec = retention[index];
    return profile;
}

} // namespace veln
