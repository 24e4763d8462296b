// The one object that joins the subsystems: it owns focus tracking, the key tap, both engines, the
// ghost overlay, the context gathering (with its readers) and the instant layer, and the four
// rooms a keystroke passes through: the key actions, the prediction pipeline, the ghost painter
// and the recorder. It wires them to each other and to the settings, and hands them the
// process-wide services once. The application delegate makes one and starts it once; it lives as
// long as the process. Main thread.
//
// Destruction: the rooms are destroyed before the collaborators they use, and every callback is
// guarded by the alive token of the room that installed it, so engine answers, timers and key
// actions that arrive afterwards do nothing.
#pragma once

#include "base/AliveToken.h"
#include "base/Clock.h"
#include "base/MainLoop.h"
#include "base/Published.h"
#include "capture/InputAction.h"
#include "capture/TypingContext.h"
#include "coordinator/CoordinatorServices.h"
#include "coordinator/KeyActions.h"
#include "coordinator/PredictionPipeline.h"
#include "coordinator/RequestToken.h"
#include "platform/AXValue.h"
#include "prediction/FoundationCandidate.h"
#include "prediction/ModelDownloader.h"
#include "prediction/PredictionEngine.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class ContextGathering;
class FocusMonitor;
class FoundationPredictor;
class GhostOverlayController;
class GhostPainter;
class InputController;
class MLXEngine;
class ModelReloads;
class PredictionBackends;
class PredictionRecorder;
class VisionLanguageRuntime;

class AppCoordinator {
public:
    // What the coordinator builds its engines on; everything defaults to the real thing.
    struct Options {
        // The llama.cpp runtime of the prediction engine (null: llama.cpp itself).
        std::unique_ptr<LlamaRuntime> llamaRuntime;
        PredictionEngine::Options engineOptions;
        // The vision-language runtime of the MLX engine (null: the llama.cpp-backed one).
        std::shared_ptr<VisionLanguageRuntime> visionRuntime;
        // Where model downloads come from and go.
        ModelDownloader::Settings downloads;
        // The instant layer's answer for a reading (empty: FoundationPredictor on the shared n-gram
        // model).
        std::function<std::optional<FoundationCandidate>(const TypingContext&)> instantLayer;
    };

    static constexpr Millis debounceDelay = PredictionPipeline::debounceDelay;
    static constexpr Millis typingRereadDelay = KeyActions::typingRereadDelay;
    static constexpr Millis typingRereadLongest = KeyActions::typingRereadLongest;
    static constexpr Millis acceptRereadDelay = KeyActions::acceptRereadDelay;
    static constexpr Millis toggleBackWindow = KeyActions::toggleBackWindow;
    static constexpr Millis acceptSettleBound = KeyActions::acceptSettleBound;
    static constexpr Millis profileDebounce{400};

    AppCoordinator();
    explicit AppCoordinator(Options options);
    ~AppCoordinator();
    AppCoordinator(const AppCoordinator&) = delete;
    AppCoordinator& operator=(const AppCoordinator&) = delete;

    // Installs every callback and observer, asks for Accessibility trust, starts the launch
    // reload, the memory monitor, screen context, focus tracking and the key tap. Runs once; a
    // second call does nothing.
    void start();
    bool started() const { return m_started; }

    // Each reading of the focused field (FocusMonitor::onContext).
    void handleContext(TypingContext context, const AXElement& element);
    // Each key action (InputController::onAction).
    void handleAction(InputAction action);
    void dismissGhost(bool armToggle);
    void forcePredict();
    // Callers learn the outcome from the overlay's current suggestion.
    void paint(const std::string& text, const TypingContext& context, const AXElement& element, bool freshWebRect);
    static bool isNumericField(std::string_view leftText) { return PredictionPipeline::isNumericField(leftText); }
    static std::size_t wordCount(std::string_view text) { return KeyActions::wordCount(text); }

    // --- What tests, the scenario driver and the windows look at.
    FocusMonitor& monitor() { return *m_monitor; }
    InputController& input() { return *m_input; }
    GhostOverlayController& overlay() { return *m_overlay; }
    PredictionEngine& engine() { return *m_engine; }
    MLXEngine& mlxEngine() { return *m_mlxEngine; }
    ContextGathering& contextGathering() { return *m_context; }
    ModelReloads& models() { return *m_models; }
    PredictionPipeline& pipeline() { return *m_pipeline; }
    KeyActions& keyActions() { return *m_keyActions; }
    GhostPainter& painter() { return *m_painter; }
    PredictionRecorder& recorder() { return *m_recorder; }
    const std::shared_ptr<const TypingContext>& latestContext() const { return m_pipeline->latestContext(); }
    const AXElement& latestElement() const { return m_pipeline->latestElement(); }
    const std::optional<RequestToken>& inFlightToken() const { return m_pipeline->inFlightToken(); }
    const std::optional<RequestToken>& dismissedToken() const { return m_pipeline->dismissedToken(); }
    const std::optional<FoundationCandidate>& lastFoundation() const { return m_pipeline->lastFoundation(); }
    bool debouncePending() const { return m_pipeline->debouncePending(); }
    // True while the latest request task exists and has not been cancelled.
    bool requestLive() const { return m_pipeline->requestLive(); }

private:
    void observeSettings();
    void writeForceShortcut(std::int64_t keyCode, std::int64_t modifiers);

    // Fetched once when the coordinator is made; the rooms take what they use from it.
    CoordinatorServices m_services;
    // Collaborators, built in this order.
    std::shared_ptr<FocusMonitor> m_monitor;
    std::unique_ptr<PredictionEngine> m_engine;
    std::unique_ptr<MLXEngine> m_mlxEngine;
    std::unique_ptr<PredictionBackends> m_backends;
    std::unique_ptr<GhostOverlayController> m_overlay;
    std::unique_ptr<InputController> m_input;
    std::unique_ptr<FoundationPredictor> m_foundation;
    std::unique_ptr<ContextGathering> m_context;
    std::unique_ptr<ModelReloads> m_models;
    // The rooms of a keystroke, each built on the ones before it.
    std::unique_ptr<PredictionRecorder> m_recorder;
    std::unique_ptr<GhostPainter> m_painter;
    std::unique_ptr<PredictionPipeline> m_pipeline;
    std::unique_ptr<KeyActions> m_keyActions;

    std::vector<Subscription> m_subscriptions;
    Subscription m_spaceChange;
    bool m_started = false;

    // Last: every callback the coordinator itself installs is guarded by it.
    AliveToken m_alive;
};

} // namespace veln
