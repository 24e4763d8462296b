#include "coordinator/ModelReloads.h"

#include "base/DebugLog.h"
#include "prediction/ModelTiers.h"
#include "prediction/PredictionBackends.h"
#include "state/ModelAllocator.h"
#include "state/NotificationManager.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"

#include <algorithm>

namespace veln {

using ModelState = RuntimeStatus::ModelState;

ModelReloads::ModelReloads(PredictionBackends& backends)
    : m_backends(backends)
{
}

ModelChoice ModelReloads::effectiveTier() const
{
    auto& settings = SettingsStore::shared();
    const ModelChoice chosen = settings.model();
    if (!settings.autoModelByRAM())
        return chosen;
    return ModelAllocator::bestTier(chosen, ModelAllocator::availableGB(), m_activeModel);
}

void ModelReloads::reloadEffectiveIfNeeded(std::string reason, std::function<void()> done)
{
    VELN_ASSERT_MAIN();
    // A request of the user's (a setting that names the model, the launch) earns a fresh series
    // of pauses; the automatic ones keep the series going.
    if (reason != "retry" && reason != "ram-monitor")
        m_retryPause = firstRetryPause;
    if (m_reloadInFlight) {
        m_reloadPending = true;
        if (done)
            done();
        return;
    }
    m_reloadInFlight = true;
    m_reloadPending = false;
    runPass(std::move(reason), std::move(done));
}

void ModelReloads::runPass(std::string reason, std::function<void()> done)
{
    if (m_retry.isActive())
        m_retry.cancel(); // this pass is the try
    const ModelChoice tier = effectiveTier();
    if (m_activeModel == tier) {
        m_failedTier.reset();
        passEnded(std::move(reason), std::move(done));
        return;
    }
    auto& status = RuntimeStatus::shared();
    status.modelState = ModelState::downloading();
    PredictionBackend& backend = m_backends.selected();
    ModelLoadReport report;
    report.onStage = m_alive.guard([](ModelLoadReport::Stage stage) {
        // The MLX runtime fetches and loads in one step: it stays "downloading" to the end.
        if (stage == ModelLoadReport::Stage::loading)
            RuntimeStatus::shared().modelState = ModelState::loading();
    });
    report.onProgress = m_alive.guard([](double fraction) { RuntimeStatus::shared().downloadProgress = fraction; });
    backend.load(tier, std::move(report),
                 m_alive.guard([this, tier, &backend, reason, done](Completion<PredictionBackend::LoadOutcome>::Outcome outcome) {
                     auto& runtime = RuntimeStatus::shared();
                     std::optional<std::string> failure;
                     if (!outcome.ok())
                         failure = std::string(toString(outcome.error()));
                     else if (outcome.value())
                         failure = *outcome.value();
                     if (failure) {
                         runtime.modelState = ModelState::error(*failure);
                         m_failedTier = tier;
                         // A failed replacement leaves the engine without the tier it had: forget
                         // it, so that the next pass loads again instead of believing it is there.
                         if (m_activeModel && !backend.holds(*m_activeModel)) {
                             m_activeModel.reset();
                             runtime.activeModel = std::nullopt;
                         }
                     } else {
                         runtime.modelState = ModelState::ready();
                         m_failedTier.reset();
                         m_retryPause = firstRetryPause;
                         m_activeModel = tier;
                         runtime.activeModel = tier;
                         m_lastModelSwitch = MainLoop::main().now();
                         logLine("model: " + std::string(toString(tier)) + " (" + reason + ") \u00B7 "
                                 + ModelAllocator::summary(SettingsStore::shared().model()));
                         if (!m_didNotifyReady) {
                             m_didNotifyReady = true;
                             NotificationManager::notify("Veln ready",
                                                         std::string(label(tier)) + " loaded \u2014 start typing.");
                         }
                     }
                     passEnded(reason, done);
                 }));
}

void ModelReloads::passEnded(std::string reason, std::function<void()> done)
{
    if (m_reloadPending) {
        m_reloadPending = false;
        // The new pass reads the settings and the memory as they are now; it keeps the reason of
        // the call that started the chain.
        runPass(std::move(reason), std::move(done));
        return;
    }
    m_reloadInFlight = false;
    if (m_failedTier)
        scheduleRetry();
    if (done)
        done();
}

void ModelReloads::scheduleRetry()
{
    // A download that failed for want of a network or a server succeeds later without any change
    // of the settings; the growing pause keeps a lasting failure from hammering the server.
    m_retry = MainLoop::main().startTimer(m_retryPause, m_alive.guard([this] { reloadEffectiveIfNeeded("retry"); }));
    m_retryPause = std::min(m_retryPause * 2, longestRetryPause);
}

void ModelReloads::startRAMMonitor()
{
    VELN_ASSERT_MAIN();
    m_ramMonitor.cancel();
    scheduleMonitorTick();
}

void ModelReloads::scheduleMonitorTick()
{
    m_ramMonitor = MainLoop::main().startTimer(monitorInterval, m_alive.guard([this] {
        const bool recentSwitch = m_lastModelSwitch
                                  && MainLoop::main().now() - *m_lastModelSwitch <= minimumTimeBetweenSwitches;
        // A failed tier waits for its retry (or the pass that is the retry) instead of being
        // fetched again at every look.
        const bool retryDue = m_failedTier && *m_failedTier == effectiveTier();
        if (SettingsStore::shared().autoModelByRAM() && !recentSwitch && !retryDue) {
            // The next look waits until this reload has ended, however long a download takes.
            reloadEffectiveIfNeeded("ram-monitor", m_alive.guard([this] { scheduleMonitorTick(); }));
            return;
        }
        scheduleMonitorTick();
    }));
}

void ModelReloads::runBenchmark()
{
    VELN_ASSERT_MAIN();
    auto& status = RuntimeStatus::shared();
    if (status.benchmarkRunning())
        return;
    status.benchmarkRunning = true;
    // The MLX engine names its result after the user's tier, also when automatic mode loaded a
    // smaller one; llama.cpp names its own model.
    m_backends.selected().benchmark(benchmarkRuns, std::string(label(SettingsStore::shared().model())),
                                    m_alive.guard([](Completion<std::optional<BenchmarkResult>>::Outcome outcome) {
                                        auto& runtime = RuntimeStatus::shared();
                                        runtime.lastBenchmark = outcome.ok() ? outcome.value() : std::nullopt;
                                        runtime.benchmarkRunning = false;
                                    }));
}

} // namespace veln
