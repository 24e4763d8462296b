// The road from a reading of the focused field to a suggestion on screen: each reading is checked
// (another field, an insertion still arriving), learned from and, unless suppressed, answered by
// the instant layer at once and by the model after a 45 ms pause; the model's request is dropped
// when what the user sees has moved on meanwhile, and its answer is arbitrated against the instant
// candidate, painted and recorded. Holds the latest reading and the tokens that decide staleness.
// Owned by the coordinator; main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/Clock.h"
#include "base/MainLoop.h"
#include "capture/ActivityKind.h"
#include "capture/TypingContext.h"
#include "coordinator/RequestToken.h"
#include "platform/AXValue.h"
#include "prediction/FoundationCandidate.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veln {

class BehaviorStore;
class ContextGathering;
class CorrectionLearner;
class GhostOverlayController;
class GhostPainter;
class ModelReloads;
class NgramModel;
class PredictionBackends;
class PredictionRecorder;
class RuntimeStatus;
class SettingsStore;
struct CoordinatorServices;
struct ModelRequest;
struct Platform;

namespace AXTextReader {
struct ElementIdentity;
}

class PredictionPipeline {
public:
    // The instant layer's answer for a reading.
    using InstantLayer = std::function<std::optional<FoundationCandidate>(const TypingContext&)>;

    static constexpr Millis debounceDelay{45};
    // An instant candidate is painted at once from this confidence when it completes the word...
    static constexpr double instantPaintMinimum = 0.15;
    // ...and from this one when it adds a next word.
    static constexpr double instantPaintNextWord = 0.55;

    PredictionPipeline(const CoordinatorServices& services, GhostOverlayController& overlay, GhostPainter& painter,
                       PredictionRecorder& recorder, ContextGathering& context, PredictionBackends& backends,
                       ModelReloads& models, InstantLayer instant);
    ~PredictionPipeline();
    PredictionPipeline(const PredictionPipeline&) = delete;
    PredictionPipeline& operator=(const PredictionPipeline&) = delete;

    // Each reading of the focused field (FocusMonitor::onContext).
    void handleContext(TypingContext context, const AXElement& element);
    void schedulePrediction();
    // True when no suggestion may be shown for the context.
    bool isPredictionSuppressed(const TypingContext& context);
    void runPrediction(std::shared_ptr<const TypingContext> context, RequestToken token, bool forced);
    // The last non-empty line holds at least 3 letters or digits, at least 70 % of them digits.
    static bool isNumericField(std::string_view leftText);

    // Whether a forced prediction may run now: the switch is on, no ghost shows, a reading is
    // known, it is not suppressed and its window is in front.
    bool mayForce();
    // Asks the model for the latest reading at once, whatever was dismissed.
    void force();
    // Drops pending work and remembers the latest text as dismissed: no suggestion comes back for
    // it (nor a late model answer) until the text changes.
    void dismiss();
    // A key put the caret on another line: pending work for the latest text is dropped, and a
    // reading of that text (the field read before the key has reached it) shows nothing, until the
    // text changes. Where the key typed a line break (`LineBreak::typed`) and the latest reading
    // already holds one past the line it left, that reading is the new line's, not the old one's.
    enum class LineBreak { typed, notTyped };
    void endLine(LineBreak lineBreak);
    // Stops the debounce and the running request.
    void cancelPending();
    // Readings before `until` show an insertion on its way: they are neither learned from nor
    // predicted from.
    void holdReadingsUntil(SteadyTime until) { m_insertionSettlesAt = until; }

    // A reading came from another field than the one before.
    std::function<void()> onFieldChanged;

    const std::shared_ptr<const TypingContext>& latestContext() const { return m_latestContext; }
    const AXElement& latestElement() const { return m_latestElement; }
    const std::optional<RequestToken>& inFlightToken() const { return m_inFlightToken; }
    const std::optional<RequestToken>& dismissedToken() const { return m_dismissedToken; }
    const std::optional<FoundationCandidate>& lastFoundation() const { return m_lastFoundation; }
    bool debouncePending() const;
    // True while the latest request task exists and has not been cancelled.
    bool requestLive() const;

private:
    void startRequest(const std::shared_ptr<ModelRequest>& request);
    void receiveElement(const std::shared_ptr<ModelRequest>& request, const std::string& element);
    void finishRequest(const std::shared_ptr<ModelRequest>& request);
    bool sameRequestStillWanted(const ModelRequest& request) const;
    ActivityKind currentKind() const;
    std::optional<std::string> subrole(const AXElement& element);

    MainLoop& m_loop;
    Platform& m_platform;
    SettingsStore& m_settings;
    RuntimeStatus& m_status;
    NgramModel& m_ngram;
    CorrectionLearner& m_corrections;
    BehaviorStore& m_behavior;
    GhostOverlayController& m_overlay;
    GhostPainter& m_painter;
    PredictionRecorder& m_recorder;
    ContextGathering& m_context;
    PredictionBackends& m_backends;
    ModelReloads& m_models;
    InstantLayer m_instant;

    // Shared with the requests and tokens made from it: the text is never copied on its way.
    std::shared_ptr<const TypingContext> m_latestContext;
    // The text before the caret of the last reading that differed from the latest one.
    std::shared_ptr<const TypingContext> m_previousContext;
    AXElement m_latestElement;
    std::unique_ptr<AXTextReader::ElementIdentity> m_latestIdentity;
    std::optional<Timer> m_debounce;
    // The latest request task; replaced by each new one and never cleared.
    std::shared_ptr<ModelRequest> m_inFlight;
    std::optional<RequestToken> m_inFlightToken;
    std::optional<RequestToken> m_dismissedToken;
    // The text a key took the caret off (see endLine).
    std::optional<RequestToken> m_lineEndedToken;
    // Until then the readings show an insertion on its way (see handleContext).
    SteadyTime m_insertionSettlesAt{};
    std::optional<FoundationCandidate> m_lastFoundation;

    // Last: the debounce, the request's turn and the engine's answers do nothing once it is gone.
    AliveToken m_alive;
};

} // namespace veln
