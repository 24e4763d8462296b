#include "coordinator/PredictionPipeline.h"

#include "capture/AXTextReader.h"
#include "capture/AppPolicy.h"
#include "context/BehaviorStore.h"
#include "context/ContextProfile.h"
#include "context/SituationComposer.h"
#include "coordinator/ContextGathering.h"
#include "coordinator/CoordinatorServices.h"
#include "coordinator/GhostOverlayController.h"
#include "coordinator/GhostPainter.h"
#include "coordinator/ModelReloads.h"
#include "coordinator/ModelRequest.h"
#include "coordinator/PredictionRecord.h"
#include "coordinator/PredictionRecorder.h"
#include "platform/Platform.h"
#include "prediction/Arbiter.h"
#include "prediction/CorrectionLearner.h"
#include "prediction/NgramModel.h"
#include "prediction/NumericField.h"
#include "prediction/PredictionBackends.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"

#include <algorithm>

namespace veln {

namespace {

// Events of the last 15 minutes, at most 40, go into the brief.
constexpr double kBriefEventWindowSeconds = 900;
constexpr int kBriefEventLimit = 40;

} // namespace

PredictionPipeline::PredictionPipeline(const CoordinatorServices& services, GhostOverlayController& overlay,
                                       GhostPainter& painter, PredictionRecorder& recorder, ContextGathering& context,
                                       PredictionBackends& backends, ModelReloads& models, InstantLayer instant)
    : m_loop(services.loop)
    , m_platform(services.platform)
    , m_settings(services.settings)
    , m_status(services.status)
    , m_ngram(services.ngram)
    , m_corrections(services.corrections)
    , m_behavior(services.behavior)
    , m_overlay(overlay)
    , m_painter(painter)
    , m_recorder(recorder)
    , m_context(context)
    , m_backends(backends)
    , m_models(models)
    , m_instant(std::move(instant))
{
}

PredictionPipeline::~PredictionPipeline() = default;

bool PredictionPipeline::debouncePending() const
{
    return m_debounce && m_debounce->isActive();
}

bool PredictionPipeline::requestLive() const
{
    return m_inFlight && !m_inFlight->cancelled;
}

void PredictionPipeline::cancelPending()
{
    if (m_debounce)
        m_debounce->cancel();
    if (m_inFlight)
        m_inFlight->cancel();
}

ActivityKind PredictionPipeline::currentKind() const
{
    const auto& activity = m_context.currentActivity();
    return activity ? activity->kind : ActivityKind::other;
}

std::optional<std::string> PredictionPipeline::subrole(const AXElement& element)
{
    if (!element)
        return std::nullopt;
    return AppPolicy::subrole(*m_platform.accessibility, element);
}

void PredictionPipeline::handleContext(TypingContext reading, const AXElement& element)
{
    VELN_ASSERT_MAIN();
    auto identity = AXTextReader::ElementIdentity::make(element);
    if (m_latestIdentity && identity && !identity->matches(*m_latestIdentity)) {
        // Another field: everything tied to the previous one ends.
        m_overlay.hide();
        if (onFieldChanged)
            onFieldChanged();
        m_dismissedToken.reset();
        m_lineEndedToken.reset();
        m_ngram.resetPrevLeft(NgramModel::PrevLeftReset::otherField);
    }
    if (m_latestContext && m_latestContext->leftText != reading.leftText)
        m_previousContext = m_latestContext;
    m_latestContext = std::make_shared<const TypingContext>(std::move(reading));
    // Held here: the steps below may deliver a newer reading.
    const std::shared_ptr<const TypingContext> shared = m_latestContext;
    const TypingContext& context = *shared;
    m_latestElement = element;
    m_latestIdentity = identity ? std::make_unique<AXTextReader::ElementIdentity>(std::move(*identity)) : nullptr;
    m_painter.followFrontWindow(element);
    // An insertion is still arriving (key by key in some applications, each key a reading): its
    // text is neither learned as typing nor predicted from until the re-read that follows it.
    if (m_loop.now() < m_insertionSettlesAt)
        return;
    m_context.updateActivity(context.appBundleID);

    const auto role = subrole(element);
    const bool secure = role == AppPolicy::kSecureTextFieldSubrole;
    const bool learn = !secure && !isNumericField(context.leftText)
                       && AppPolicy::completionsEnabled(AppPolicy::fieldKind(currentKind(), role), context.appBundleID,
                                                        AppPolicy::FieldSecurity::normal)
                       && !m_settings.disabledApps().contains(context.appBundleID);
    if (learn) {
        m_corrections.observe(context.leftText);
        m_ngram.observe(context.leftText);
    }
    m_context.read(context, element);
    schedulePrediction();
}

bool PredictionPipeline::isPredictionSuppressed(const TypingContext& context)
{
    if (m_settings.disabledApps().contains(context.appBundleID))
        return true;
    const auto role = subrole(m_latestElement);
    const auto security = role == AppPolicy::kSecureTextFieldSubrole ? AppPolicy::FieldSecurity::secure
                                                                      : AppPolicy::FieldSecurity::normal;
    if (!AppPolicy::completionsEnabled(AppPolicy::fieldKind(currentKind(), role), context.appBundleID, security))
        return true;
    if (role == AppPolicy::kSearchFieldSubrole)
        return true;
    return isNumericField(context.leftText);
}

void PredictionPipeline::schedulePrediction()
{
    VELN_ASSERT_MAIN();
    if (!m_settings.enabled() || !m_latestContext)
        return;
    const std::shared_ptr<const TypingContext> shared = m_latestContext;
    const TypingContext& context = *shared;
    const RequestToken token = RequestToken::of(shared);
    if (isPredictionSuppressed(context) || !m_painter.fieldWindowInFront()) {
        m_overlay.hide();
        cancelPending();
        return;
    }
    if (m_dismissedToken) {
        if (*m_dismissedToken == token) {
            m_overlay.hide();
            cancelPending();
            return;
        }
        m_dismissedToken.reset();
    }
    if (m_lineEndedToken) {
        if (*m_lineEndedToken == token) {
            m_overlay.hide();
            cancelPending();
            return;
        }
        m_lineEndedToken.reset();
    }
    // A reading can come in after the keys' own news (a browser hands its text over late, a busy
    // machine delivers the key first): a ghost painted for another text than the field now holds
    // is drawn in the wrong place and offers words for a text that is gone, and its Tab would be
    // refused and reach the application. The ghost's own text read as the field's keeps it.
    if (!m_overlay.currentSuggestion().empty() && m_overlay.paintedLeftText() != context.leftText
        && !(context.leftText.starts_with(m_overlay.paintedLeftText())
             && m_overlay.currentSuggestion().starts_with(
                 std::string_view(context.leftText).substr(m_overlay.paintedLeftText().size()))))
        m_overlay.hide();
    if (m_inFlightToken == token) {
        // The same text again: its request is running or has answered, or a ghost shows it.
        if (requestLive() || !m_overlay.currentSuggestion().empty())
            return;
    }
    m_inFlightToken = token;
    cancelPending();
    m_lastFoundation = m_instant(context);
    if (m_lastFoundation) {
        const double confidence = m_lastFoundation->confidence;
        // A confidence that is not a number fails both comparisons.
        if (confidence >= instantPaintMinimum && (m_lastFoundation->isCompletion || confidence >= instantPaintNextWord))
            m_painter.paint(m_lastFoundation->text, context, m_latestElement, false);
    }
    m_debounce = m_loop.startTimer(debounceDelay, m_alive.guard([this, shared, token] {
        runPrediction(shared, token, false);
    }));
}

bool PredictionPipeline::mayForce()
{
    return m_settings.enabled() && m_overlay.currentSuggestion().empty() && m_latestContext
           && !isPredictionSuppressed(*m_latestContext) && m_painter.fieldWindowInFront();
}

void PredictionPipeline::force()
{
    const std::shared_ptr<const TypingContext> shared = m_latestContext;
    const RequestToken token = RequestToken::of(shared);
    m_dismissedToken.reset();
    m_lineEndedToken.reset();
    m_inFlightToken = token;
    cancelPending();
    m_lastFoundation = m_instant(*shared);
    runPrediction(shared, token, true);
}

void PredictionPipeline::endLine(LineBreak lineBreak)
{
    cancelPending();
    m_inFlightToken.reset();
    m_lineEndedToken.reset();
    if (!m_latestContext)
        return;
    // The application's news of its text travels apart from the key's own and can overtake it on
    // a busy machine: a reading that holds a line break past the line the ghost was painted for
    // (or, with none showing, past the reading before it) was made after the key reached the
    // field. It is the new line's, and its suggestion is wanted.
    if (lineBreak == LineBreak::typed) {
        const std::string& left = m_latestContext->leftText;
        const std::string* before = !m_overlay.currentSuggestion().empty() ? &m_overlay.paintedLeftText()
                                    : m_previousContext                    ? &m_previousContext->leftText
                                                                           : nullptr;
        if (before && *before != left) {
            const auto differ = std::mismatch(left.begin(), left.end(), before->begin(), before->end()).first;
            if (std::find_if(differ, left.end(), [](char c) { return c == '\n' || c == '\r'; }) != left.end())
                return;
        }
    }
    m_lineEndedToken = RequestToken::of(m_latestContext);
}

void PredictionPipeline::dismiss()
{
    cancelPending();
    m_inFlightToken.reset();
    if (m_latestContext)
        m_dismissedToken = RequestToken::of(m_latestContext);
    else
        m_dismissedToken.reset();
}

void PredictionPipeline::runPrediction(std::shared_ptr<const TypingContext> context, RequestToken token, bool forced)
{
    auto request = std::make_shared<ModelRequest>();
    request->context = std::move(context);
    request->token = std::move(token);
    request->startElement = m_latestElement;
    request->forced = forced;
    request->started = m_loop.now();
    m_inFlight = request;
    // The request runs in its own turn of the main loop, like a new task.
    m_loop.post(m_alive.guard([this, request] { startRequest(request); }));
}

void PredictionPipeline::startRequest(const std::shared_ptr<ModelRequest>& request)
{
    if (request->cancelled) {
        finishRequest(request);
        return;
    }
    const ModelChoice tier = m_settings.model();
    const ContextProfile profile = ContextProfile::forModel(tier);
    const auto events = m_behavior.recent(kBriefEventWindowSeconds, kBriefEventLimit);
    request->brief = SituationComposer::compose(request->context->leftText, events, m_settings.userProfile(),
                                                profile.briefBudgetChars, m_loop.clock().wallNow(), currentKind(),
                                                profile.recentScreensKept, profile.browserRetentionSec);
    if (auto hint = m_corrections.hint(request->context->leftText))
        request->brief = request->brief.empty() ? *hint : request->brief + " " + *hint;

    PredictionRequest asked;
    asked.context = *request->context;
    asked.brief = request->brief;
    asked.profile = m_settings.userProfile();
    asked.tier = m_models.activeModel().value_or(tier);
    // The MLX engine may wait for a load first; by then the request may no longer be wanted.
    auto stillWanted = m_alive.guard([this, request] { return !request->cancelled && m_settings.enabled(); }, false);
    request->stream = m_backends.selected().predict(
        std::move(asked), stillWanted,
        m_alive.guard([this, request](const std::string& element) { receiveElement(request, element); }),
        m_alive.guard([this, request] { finishRequest(request); }));
}

bool PredictionPipeline::sameRequestStillWanted(const ModelRequest& request) const
{
    return m_settings.enabled() && m_latestContext && request.token.matches(*m_latestContext) && m_latestElement;
}

void PredictionPipeline::receiveElement(const std::shared_ptr<ModelRequest>& request, const std::string& element)
{
    if (request->cancelled || request->stoppedReading || request->finished)
        return;
    request->modelText = element;
    if (!sameRequestStillWanted(*request)) {
        // Reading stops at the first element that arrives after the field changed, the switch
        // went off or the element was lost; the text read so far stands.
        request->stoppedReading = true;
        request->stream.cancel();
    }
}

void PredictionPipeline::finishRequest(const std::shared_ptr<ModelRequest>& request)
{
    if (request->finished)
        return;
    request->finished = true;
    const TypingContext& context = *request->context;
    const AXElement element = request->startElement ? request->startElement : m_latestElement;
    std::string painted;

    const bool current = m_settings.enabled() && !request->cancelled && m_latestContext
                         && request->token.matches(*m_latestContext) && element;
    if (current) {
        const std::optional<std::string> llm =
            request->modelText.empty() ? std::nullopt : std::optional<std::string>(request->modelText);
        const auto decision = Arbiter::decide(m_lastFoundation, llm, NgramModel::trailingWord(context.leftText));
        auto addRecord = [&](const std::string& suggestion, std::string_view source) {
            const auto& activity = m_context.currentActivity();
            m_recorder.shown(*request, activity ? activity->description : std::string(), suggestion, source);
        };
        if (decision == Arbiter::Decision::useLLM
            || (decision == Arbiter::Decision::showNothing && request->forced && llm)) {
            m_painter.paint(request->modelText, context, element, true);
            if (!m_overlay.currentSuggestion().empty()) {
                m_status.lastSuggestion = request->modelText;
                addRecord(request->modelText, PredictionRecord::llm);
                painted = request->modelText;
            }
        } else if (decision == Arbiter::Decision::useFoundation && m_lastFoundation) {
            const std::string candidate = m_lastFoundation->text;
            m_painter.paint(candidate, context, element, true);
            if (!m_overlay.currentSuggestion().empty()) {
                addRecord(candidate, PredictionRecord::foundation);
                painted = candidate;
            }
        } else {
            m_overlay.hide();
        }
    }
    m_recorder.finished(*request, painted, element);
}

bool PredictionPipeline::isNumericField(std::string_view leftText)
{
    return NumericField::isNumericField(leftText);
}

} // namespace veln
