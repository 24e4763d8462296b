// The result of one writing-intent classification: the chosen intent, the positive scores and
// how sure the classifier is (0...1). A plain value; any thread.
#pragma once

#include "context/WritingIntent.h"

#include <map>

namespace veln {

struct WritingIntentDecision {
    // A decision steers anything only from this confidence on.
    static constexpr double kConfidentFrom = 0.35;

    WritingIntent intent = WritingIntent::generalProse;
    // Only the intents whose score came out above 0.
    std::map<WritingIntent, double> scores;
    double confidence = 0;

    bool isConfident() const { return confidence >= kConfidentFrom; }
};

} // namespace veln
