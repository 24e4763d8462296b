// The scorer's verdict on one prediction of the evaluation: the nine checks, the word count, the
// engine's confidence and the measured latency passed through, and the weighted quality. Plain
// value; any thread.
#pragma once

namespace veln {

struct CaseScore {
    bool nonEmpty = false;
    bool noEcho = false;
    bool noMeta = false;
    bool withinCap = false;
    bool notProfileEcho = false;
    bool endsOk = false;
    bool noExampleLeak = false;
    bool noRestate = false;
    // True when the case has no context.
    bool onTopic = false;
    int words = 0;
    double confidence = 0;
    double latencyMs = 0;
    // The weighted share of passed checks, 0...1.
    double quality = 0;

    bool operator==(const CaseScore&) const = default;
};

} // namespace veln
