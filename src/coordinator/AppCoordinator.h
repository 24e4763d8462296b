// The one object that joins the subsystems: it owns focus tracking, the key tap, both engines, the
// ghost overlay, the context gathering (with its readers) and the instant layer, and runs the
// road of one keystroke: each reading of the focused field is checked, learned from and turned
// into at most one suggestion on screen (the instant candidate at once, the model's text after a
// 45 ms pause), and each key action accepts, dismisses or forces a suggestion. Every result is
// dropped when what the user sees has moved on meanwhile. The application delegate makes one and
// starts it once; it lives as long as the process. Main thread.
//
// Destruction: the collaborators' callbacks are guarded by the coordinator's alive token, so
// engine answers, timers and key actions that arrive afterwards do nothing.
#pragma once

#include "base/AliveToken.h"
#include "base/Clock.h"
#include "base/MainLoop.h"
#include "base/Published.h"
#include "capture/ActivityKind.h"
#include "capture/InputAction.h"
#include "capture/TypingContext.h"
#include "coordinator/RequestToken.h"
#include "platform/AXValue.h"
#include "prediction/FoundationCandidate.h"
#include "prediction/ModelDownloader.h"
#include "prediction/PredictionEngine.h"

#include <filesystem>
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
class FrontWindowWatch;
class GhostOverlayController;
class InputController;
class MLXEngine;
class ModelReloads;
class PredictionBackends;
class VisionLanguageRuntime;
struct Activity;

namespace AXTextReader {
struct ElementIdentity;
}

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

    static constexpr Millis debounceDelay{45};
    static constexpr Millis typingRereadDelay{10};
    static constexpr Millis acceptRereadDelay{100};
    static constexpr Millis toggleBackWindow{4000};
    // A held key grabs the keyboard for a moment, and some applications move their focus around
    // while it is held: acceptance waits this long at most for the focus to settle, looking again
    // at each step.
    static constexpr Millis acceptSettleBound{250};
    static constexpr Millis acceptSettleStep{15};
    static constexpr Millis profileDebounce{400};
    // An instant candidate is painted at once from this confidence when it completes the word...
    static constexpr double instantPaintMinimum = 0.15;
    // ...and from this one when it adds a next word.
    static constexpr double instantPaintNextWord = 0.55;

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

    // --- The prediction pipeline.
    // Each reading of the focused field (FocusMonitor::onContext).
    void handleContext(TypingContext context, const AXElement& element);
    void schedulePrediction();
    // True when no suggestion may be shown for the context.
    bool isPredictionSuppressed(const TypingContext& context);
    void forcePredict();
    void runPrediction(std::shared_ptr<const TypingContext> context, RequestToken token, bool forced);
    // The last non-empty line holds at least 3 letters or digits, at least 70 % of them digits.
    static bool isNumericField(std::string_view leftText);
    // The system-wide focused element read afresh; null when there is none.
    AXElement liveFocusedElement();
    // The live focus is a secure field or another field than `element`.
    bool focusDrifted(const AXElement& element);

    // --- Painting: inline at the caret, or a pill above the field; callers learn the outcome from
    // the overlay's current suggestion.
    void paint(const std::string& text, const TypingContext& context, const AXElement& element, bool freshWebRect);

    // --- Key actions (InputController::onAction).
    void handleAction(InputAction action);
    void dismissGhost(bool armToggle);
    void armToggleBack();
    void disarmToggleBack();
    // Pieces between space, line feed and tab that are not empty.
    static std::size_t wordCount(std::string_view text);

    // --- Diagnostics.
    // True when the environment held TARNO_DEBUG_TAP; read once.
    static bool debugTapEnabled();
    // "tarno_live.log" in the logs folder (made 0700 when first asked for).
    static std::filesystem::path liveLogURL();
    // Appends one line to the live log while the debug switch is on; does nothing otherwise.
    static void liveLog(std::string_view line);

    // --- What tests, the scenario driver and the windows look at.
    FocusMonitor& monitor() { return *m_monitor; }
    InputController& input() { return *m_input; }
    GhostOverlayController& overlay() { return *m_overlay; }
    PredictionEngine& engine() { return *m_engine; }
    MLXEngine& mlxEngine() { return *m_mlxEngine; }
    ContextGathering& contextGathering() { return *m_context; }
    ModelReloads& models() { return *m_models; }
    const std::shared_ptr<const TypingContext>& latestContext() const { return m_latestContext; }
    const AXElement& latestElement() const { return m_latestElement; }
    const std::optional<RequestToken>& inFlightToken() const { return m_inFlightToken; }
    const std::optional<RequestToken>& dismissedToken() const { return m_dismissedToken; }
    const std::optional<FoundationCandidate>& lastFoundation() const { return m_lastFoundation; }
    bool debouncePending() const;
    // True while the latest request task exists and has not been cancelled.
    bool requestLive() const;

private:
    struct Request;

    void startRequest(const std::shared_ptr<Request>& request);
    void receiveElement(const std::shared_ptr<Request>& request, const std::string& element);
    void finishRequest(const std::shared_ptr<Request>& request);
    void record(const Request& request, const std::string& painted, const AXElement& element);
    std::string liveLogLine(const Request& request, const std::string& painted, const AXElement& element);
    bool sameRequestStillWanted(const Request& request) const;
    void cancelPending();
    void paintInline(const std::string& text, const TypingContext& context, const AXElement& element, Rect caret);
    ActivityKind currentKind() const;
    std::optional<std::string> subrole(const AXElement& element);

    void acceptFull();
    void acceptWord();
    void accept(bool wholeSuggestion);
    void tryAccept(bool wholeSuggestion, SteadyTime settleBy);
    void forcePredictOnceSettled(SteadyTime settleBy);
    struct Validated {
        std::string suggestion;
        AXElement element;
    };
    // With `unsettled` given, a live focus elsewhere sets it and refuses quietly (the caller looks
    // again later) instead of hiding the ghost.
    std::optional<Validated> validatedAccept(std::string_view caller, bool* unsettled = nullptr);
    // Follows the window in front for the element of a reading (a new watch when it changed).
    void followFrontWindow(const AXElement& element);
    // The window of the field left the front (another window, another desktop, gone).
    void frontWindowLeft();
    // False when the window of the latest reading is known not to be in front.
    bool fieldWindowInFront() const;
    bool insertNeedsKeystrokes() const;
    void handleTyping();
    void rereadAfter(Millis delay);

    void observeSettings();
    void writeForceShortcut(std::int64_t keyCode, std::int64_t modifiers);

    // Collaborators, built in this order.
    std::shared_ptr<FocusMonitor> m_monitor;
    std::unique_ptr<PredictionEngine> m_engine;
    std::unique_ptr<MLXEngine> m_mlxEngine;
    std::unique_ptr<PredictionBackends> m_backends;
    std::unique_ptr<GhostOverlayController> m_overlay;
    std::unique_ptr<InputController> m_input;
    std::unique_ptr<FoundationPredictor> m_foundation;
    std::function<std::optional<FoundationCandidate>(const TypingContext&)> m_instant;
    std::unique_ptr<ContextGathering> m_context;
    std::unique_ptr<ModelReloads> m_models;

    // The pipeline's state.
    // Shared with the requests and tokens made from it: the text is never copied on its way.
    std::shared_ptr<const TypingContext> m_latestContext;
    AXElement m_latestElement;
    std::unique_ptr<AXTextReader::ElementIdentity> m_latestIdentity;
    std::optional<Timer> m_debounce;
    // The latest request task; replaced by each new one and never cleared.
    std::shared_ptr<Request> m_inFlight;
    std::optional<RequestToken> m_inFlightToken;
    std::optional<RequestToken> m_dismissedToken;
    std::optional<Timer> m_toggleArm;
    // The next look at a focus that was elsewhere (acceptance or a forced prediction).
    std::optional<Timer> m_acceptRetry;
    // Until then the readings show an insertion on its way (see handleContext).
    SteadyTime m_insertionSettlesAt{};
    std::unique_ptr<FrontWindowWatch> m_frontWatch;
    std::optional<std::int32_t> m_frontWatchPid;
    std::optional<FoundationCandidate> m_lastFoundation;

    std::vector<Subscription> m_subscriptions;
    Subscription m_spaceChange;
    bool m_started = false;

    // Last: every callback the coordinator installs is guarded by it.
    AliveToken m_alive;
};

} // namespace veln
