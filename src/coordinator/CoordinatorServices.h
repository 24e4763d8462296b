// The process-wide services the coordinator's parts work with, as references: fetched once where
// the coordinator is made (shared()), so that the parts themselves never reach for an instance and
// a test may hand them its own. A plain bundle; main thread.
#pragma once

namespace veln {

class ActivityStream;
class BehaviorStore;
class ContextStore;
class CorrectionLearner;
class GhostDiag;
class MainLoop;
class NgramModel;
class PredictionHistory;
class PredictionLog;
class RuntimeStatus;
class SettingsStore;
struct Platform;

struct CoordinatorServices {
    MainLoop& loop;
    Platform& platform;
    SettingsStore& settings;
    RuntimeStatus& status;
    NgramModel& ngram;
    CorrectionLearner& corrections;
    BehaviorStore& behavior;
    ContextStore& context;
    ActivityStream& activity;
    PredictionHistory& history;
    PredictionLog& log;
    GhostDiag& diag;

    // The main loop, the installed platform and the process-wide instances.
    static CoordinatorServices shared();
};

} // namespace veln
