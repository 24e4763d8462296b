// The coordinator's side of the situation model: on each reading of the focused field it keeps
// the current activity (the frontmost application classified by kind) and hands its phrase to the
// engine; it makes one reader per context source from the sources' registrations, hands them the
// stores they write, and asks each of them, in the registrations' order, at launch, when its
// switch moves, when another application comes to the front, at each reading and at each tick of
// the screen context (a timer, an application activated, each activity change, "capture now").
// Owned by the coordinator; main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/Clock.h"
#include "base/MainLoop.h"
#include "base/Published.h"
#include "capture/Activity.h"
#include "capture/TypingContext.h"
#include "context/ContextReader.h"
#include "context/ContextSources.h"
#include "platform/AXValue.h"
#include "state/ModelChoice.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veln {

class PredictionEngine;
struct CoordinatorServices;

class ContextGathering {
public:
    using Copy = GatheringState::Copy;

    // Makes the context readers, which it owns.
    ContextGathering(const CoordinatorServices& services, PredictionEngine& engine,
                     std::function<std::optional<TypingContext>()> latestContext);
    ~ContextGathering();
    ContextGathering(const ContextGathering&) = delete;
    ContextGathering& operator=(const ContextGathering&) = delete;

    // Each reading of the focused field, in this order (the learners are fed between the two).
    void updateActivity(const std::string& bundleID);
    void read(const TypingContext& context, const AXElement& element);

    // At launch: each reader with its switch's stored value, then the screen context's timer.
    void startReaders();
    void startScreenContext();
    // A switch of the control panel changed (called before the settings hold the new value).
    void switchSource(ContextSwitch which, bool on);
    void captureScreenContext(bool force);
    // A copy, as the clipboard's watcher notes it.
    void noteCopy(const std::string& text, const std::string& app);

    const std::optional<Activity>& currentActivity() const { return m_currentActivity; }
    const std::optional<Copy>& lastCopy() const { return m_state.lastCopy; }
    bool screenContextStarted() const { return m_screenTimer.has_value(); }

    // The screen-context timer's interval for a tier: 4.0, 2.5 or 2.0 seconds.
    static Millis screenInterval(ModelChoice tier);

private:
    MainLoop& m_loop;
    SettingsStore& m_settings;
    PredictionEngine& m_engine;
    // First of what the readers reach: it outlives them.
    GatheringState m_state;
    // In the order of the switches' registrations; they outlive everything that their late
    // replies could reach.
    std::vector<std::unique_ptr<ContextReader>> m_readers;

    std::optional<Timer> m_screenTimer;
    Subscription m_appActivation;
    std::optional<Activity> m_currentActivity;
    AliveToken m_alive;
};

} // namespace veln
