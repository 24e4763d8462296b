// The coordinator's model management: keeps the model the selected engine holds equal to the
// effective tier (the user's tier, or in automatic mode the largest tier the free memory allows up
// to it), publishes each step in the runtime status, announces the first successful load, looks
// at the free memory every 30 seconds, tries a failed load again after a growing pause, and runs
// the benchmark the control panel asks for. Requests that arrive while a reload runs fold into one
// more pass. Owned by the coordinator; main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/Clock.h"
#include "base/MainLoop.h"
#include "state/ModelChoice.h"

#include <functional>
#include <optional>
#include <string>

namespace veln {

class PredictionBackends;

class ModelReloads {
public:
    // The memory monitor's period, and how long after a switch it leaves the tier alone.
    static constexpr Millis monitorInterval{30000};
    static constexpr Millis minimumTimeBetweenSwitches{60000};
    static constexpr int benchmarkRuns = 12;
    // The pause before a failed load is tried again; it doubles after each failure up to the
    // longest, and starts again from the first after a success or a change of the settings.
    static constexpr Millis firstRetryPause{30000};
    static constexpr Millis longestRetryPause{600000};

    explicit ModelReloads(PredictionBackends& backends);
    ModelReloads(const ModelReloads&) = delete;
    ModelReloads& operator=(const ModelReloads&) = delete;

    // Starts a reload chain for `reason` ("launch", "model-pick", "auto-toggle", "ram-monitor", "retry"),
    // or, while one runs, asks it for one more pass. `done` runs when this call's part is over: at
    // once for a folded request, at the end of the chain otherwise.
    void reloadEffectiveIfNeeded(std::string reason, std::function<void()> done = {});
    // The user's tier, or in automatic mode the best tier for the free memory up to it.
    ModelChoice effectiveTier() const;

    void startRAMMonitor();
    // Does nothing while a benchmark runs.
    void runBenchmark();

    // The tier whose load last succeeded and that the engine still holds.
    const std::optional<ModelChoice>& activeModel() const { return m_activeModel; }
    bool reloadInFlight() const { return m_reloadInFlight; }
    bool reloadPending() const { return m_reloadPending; }
    bool didNotifyReady() const { return m_didNotifyReady; }
    // Whether a failed load waits for its next try.
    bool retryWaiting() const { return m_retry.isActive(); }

private:
    void runPass(std::string reason, std::function<void()> done);
    void passEnded(std::string reason, std::function<void()> done);
    void scheduleMonitorTick();
    void scheduleRetry();

    PredictionBackends& m_backends;
    std::optional<ModelChoice> m_activeModel;
    // The distant past until the first switch.
    std::optional<SteadyTime> m_lastModelSwitch;
    bool m_didNotifyReady = false;
    bool m_reloadInFlight = false;
    bool m_reloadPending = false;
    Timer m_ramMonitor;
    // The tier the last pass failed to load; none after a success or a pass with nothing to do.
    std::optional<ModelChoice> m_failedTier;
    Timer m_retry;
    Millis m_retryPause = firstRetryPause;
    // Last: engine answers and timers that come after the coordinator is gone do nothing.
    AliveToken m_alive;
};

} // namespace veln
