// The evaluation's records: one scored prediction (EvalRow) and the summary of the rows of one
// tier and word cap (EvalAggregate). Plain values kept in memory for one run; main thread.
#pragma once

#include "eval/CaseScore.h"

#include <string>

namespace veln {

struct EvalRow {
    std::string model;
    // As listed in the sweep, before the engine keeps it within its range.
    int shortCap = 0;
    std::string category;
    std::string prefix;
    std::string context;
    std::string output;
    bool shown = false;
    CaseScore score;
};

struct EvalAggregate {
    std::string model;
    int shortCap = 0;
    int count = 0;
    // Shares of the rows, 0 to 100.
    double pctShown = 0;
    double pctNonEmpty = 0;
    double pctNoEcho = 0;
    double pctNoMeta = 0;
    double pctWithinCap = 0;
    double pctNotProfileEcho = 0;
    double pctEndsOk = 0;
    double pctNoExampleLeak = 0;
    double pctNoRestate = 0;
    // Among the rows with a context.
    double pctOnTopicCtx = 0;
    double meanQuality = 0;
    // Over the rows that were shown.
    double meanWords = 0;
    double meanConfidence = 0;
    double meanLatencyMs = 0;
};

} // namespace veln
