// The coordinator's prediction pipeline: the context handler, suppression, scheduling with the
// instant paint and the 45 ms debounce, the model request with its staleness checks, arbitration,
// painting and the one record every request leaves behind.
#include "coordinator/AppCoordinator.h"

#include "coordinator/ModelRequest.h"
#include "coordinator/PredictionRecorder.h"

#include "base/DebugLog.h"
#include "base/Text.h"
#include "capture/AXTextReader.h"
#include "capture/CaretPlacement.h"
#include "capture/AppPolicy.h"
#include "capture/FocusMonitor.h"
#include "capture/WebTextReader.h"
#include "context/ActivityStream.h"
#include "context/BehaviorStore.h"
#include "context/BrowserContextReader.h"
#include "context/ContextProfile.h"
#include "context/SituationComposer.h"
#include "coordinator/ContextGathering.h"
#include "coordinator/GhostDiag.h"
#include "coordinator/GhostOverlayController.h"
#include "coordinator/ModelReloads.h"
#include "coordinator/PredictionHistory.h"
#include "coordinator/PredictionLog.h"
#include "prediction/Arbiter.h"
#include "prediction/CorrectionLearner.h"
#include "prediction/FoundationPredictor.h"
#include "prediction/NgramModel.h"
#include "prediction/NumericField.h"
#include "prediction/PredictionBackends.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"

#include <cmath>

namespace veln {

namespace {

// Events of the last 15 minutes, at most 40, go into the brief.
constexpr double kBriefEventWindowSeconds = 900;
constexpr int kBriefEventLimit = 40;

Accessibility& ax()
{
    return *Platform::current().accessibility;
}

} // namespace

bool AppCoordinator::debouncePending() const
{
    return m_debounce && m_debounce->isActive();
}

bool AppCoordinator::requestLive() const
{
    return m_inFlight && !m_inFlight->cancelled;
}

void AppCoordinator::cancelPending()
{
    if (m_debounce)
        m_debounce->cancel();
    if (m_inFlight)
        m_inFlight->cancel();
}

ActivityKind AppCoordinator::currentKind() const
{
    const auto& activity = m_context->currentActivity();
    return activity ? activity->kind : ActivityKind::other;
}

std::optional<std::string> AppCoordinator::subrole(const AXElement& element)
{
    if (!element)
        return std::nullopt;
    return AppPolicy::subrole(ax(), element);
}

void AppCoordinator::handleContext(TypingContext reading, const AXElement& element)
{
    VELN_ASSERT_MAIN();
    auto identity = AXTextReader::ElementIdentity::make(element);
    if (m_latestIdentity && identity && !identity->matches(*m_latestIdentity)) {
        // Another field: everything tied to the previous one ends.
        m_overlay->hide();
        disarmToggleBack();
        m_dismissedToken.reset();
        NgramModel::shared().resetPrevLeft();
    }
    m_latestContext = std::make_shared<const TypingContext>(std::move(reading));
    // Held here: the steps below may deliver a newer reading.
    const std::shared_ptr<const TypingContext> shared = m_latestContext;
    const TypingContext& context = *shared;
    m_latestElement = element;
    m_latestIdentity = identity ? std::make_unique<AXTextReader::ElementIdentity>(std::move(*identity)) : nullptr;
    followFrontWindow(element);
    // An insertion is still arriving (key by key in some applications, each key a reading): its
    // text is neither learned as typing nor predicted from until the re-read that follows it.
    if (MainLoop::main().now() < m_insertionSettlesAt)
        return;
    m_context->updateActivity(context.appBundleID);

    auto& settings = SettingsStore::shared();
    const auto role = subrole(element);
    const bool secure = role == AppPolicy::kSecureTextFieldSubrole;
    const bool learn = !secure && !isNumericField(context.leftText)
                       && AppPolicy::completionsEnabled(AppPolicy::fieldKind(currentKind(), role), context.appBundleID,
                                                        AppPolicy::FieldSecurity::normal)
                       && !settings.disabledApps().contains(context.appBundleID);
    if (learn) {
        CorrectionLearner::shared().observe(context.leftText);
        NgramModel::shared().observe(context.leftText);
    }
    m_context->refreshOnSentenceBoundary(context);
    m_context->extractContent(context, element);
    schedulePrediction();
}

bool AppCoordinator::isPredictionSuppressed(const TypingContext& context)
{
    if (SettingsStore::shared().disabledApps().contains(context.appBundleID))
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

void AppCoordinator::schedulePrediction()
{
    VELN_ASSERT_MAIN();
    if (!SettingsStore::shared().enabled() || !m_latestContext)
        return;
    const std::shared_ptr<const TypingContext> shared = m_latestContext;
    const TypingContext& context = *shared;
    const RequestToken token = RequestToken::of(shared);
    if (isPredictionSuppressed(context) || !fieldWindowInFront()) {
        m_overlay->hide();
        cancelPending();
        return;
    }
    if (m_dismissedToken) {
        if (*m_dismissedToken == token) {
            m_overlay->hide();
            cancelPending();
            return;
        }
        m_dismissedToken.reset();
    }
    if (m_inFlightToken == token) {
        // The same text again: its request is running or has answered, or a ghost shows it.
        if (requestLive() || !m_overlay->currentSuggestion().empty())
            return;
    }
    m_inFlightToken = token;
    cancelPending();
    m_lastFoundation = m_instant(context);
    if (m_lastFoundation) {
        const double confidence = m_lastFoundation->confidence;
        // A confidence that is not a number fails both comparisons.
        if (confidence >= instantPaintMinimum && (m_lastFoundation->isCompletion || confidence >= instantPaintNextWord))
            paint(m_lastFoundation->text, context, m_latestElement, false);
    }
    m_debounce = MainLoop::main().startTimer(debounceDelay, m_alive.guard([this, shared, token] {
        runPrediction(shared, token, false);
    }));
}

void AppCoordinator::forcePredict()
{
    m_acceptRetry.reset();
    forcePredictOnceSettled(MainLoop::main().now() + acceptSettleBound);
}

void AppCoordinator::forcePredictOnceSettled(SteadyTime settleBy)
{
    VELN_ASSERT_MAIN();
    if (!SettingsStore::shared().enabled() || !m_overlay->currentSuggestion().empty() || !m_latestContext)
        return;
    const std::shared_ptr<const TypingContext> shared = m_latestContext;
    const RequestToken token = RequestToken::of(shared);
    if (isPredictionSuppressed(*shared) || !fieldWindowInFront())
        return;
    if (focusDrifted(m_latestElement)) {
        // The held shortcut may have moved the focus for a moment, as for acceptance: looked at
        // again until the bound.
        if (MainLoop::main().now() + acceptSettleStep <= settleBy)
            m_acceptRetry = MainLoop::main().startTimer(
                acceptSettleStep, m_alive.guard([this, settleBy] { forcePredictOnceSettled(settleBy); }));
        return;
    }
    m_dismissedToken.reset();
    disarmToggleBack();
    m_inFlightToken = token;
    cancelPending();
    m_lastFoundation = m_instant(*shared);
    runPrediction(shared, token, true);
}

void AppCoordinator::runPrediction(std::shared_ptr<const TypingContext> context, RequestToken token, bool forced)
{
    auto request = std::make_shared<ModelRequest>();
    request->context = std::move(context);
    request->token = std::move(token);
    request->startElement = m_latestElement;
    request->forced = forced;
    request->started = MainLoop::main().now();
    m_inFlight = request;
    // The request runs in its own turn of the main loop, like a new task.
    MainLoop::main().post(m_alive.guard([this, request] { startRequest(request); }));
}

void AppCoordinator::startRequest(const std::shared_ptr<ModelRequest>& request)
{
    if (request->cancelled) {
        finishRequest(request);
        return;
    }
    auto& settings = SettingsStore::shared();
    const ModelChoice tier = settings.model();
    const ContextProfile profile = ContextProfile::forModel(tier);
    const auto events = BehaviorStore::shared().recent(kBriefEventWindowSeconds, kBriefEventLimit);
    request->brief = SituationComposer::compose(request->context->leftText, events, settings.userProfile(),
                                                profile.briefBudgetChars, MainLoop::main().clock().wallNow(),
                                                currentKind(), profile.recentScreensKept, profile.browserRetentionSec);
    if (auto hint = CorrectionLearner::shared().hint(request->context->leftText))
        request->brief = request->brief.empty() ? *hint : request->brief + " " + *hint;

    PredictionRequest asked;
    asked.context = *request->context;
    asked.brief = request->brief;
    asked.profile = settings.userProfile();
    asked.tier = m_models->activeModel().value_or(tier);
    // The MLX engine may wait for a load first; by then the request may no longer be wanted.
    auto stillWanted = m_alive.guard(
        [request] { return !request->cancelled && SettingsStore::shared().enabled(); }, false);
    request->stream = m_backends->selected().predict(
        std::move(asked), stillWanted,
        m_alive.guard([this, request](const std::string& element) { receiveElement(request, element); }),
        m_alive.guard([this, request] { finishRequest(request); }));
}

bool AppCoordinator::sameRequestStillWanted(const ModelRequest& request) const
{
    return SettingsStore::shared().enabled() && m_latestContext && request.token.matches(*m_latestContext)
           && m_latestElement;
}

void AppCoordinator::receiveElement(const std::shared_ptr<ModelRequest>& request, const std::string& element)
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

void AppCoordinator::finishRequest(const std::shared_ptr<ModelRequest>& request)
{
    if (request->finished)
        return;
    request->finished = true;
    const TypingContext& context = *request->context;
    const AXElement element = request->startElement ? request->startElement : m_latestElement;
    std::string painted;

    const bool current = SettingsStore::shared().enabled() && !request->cancelled && m_latestContext
                         && request->token.matches(*m_latestContext) && element;
    if (current) {
        const std::optional<std::string> llm =
            request->modelText.empty() ? std::nullopt : std::optional<std::string>(request->modelText);
        const auto decision =
            Arbiter::decide(m_lastFoundation, llm, NgramModel::trailingWord(context.leftText));
        auto addRecord = [&](const std::string& suggestion, std::string_view source) {
            const auto& activity = m_context->currentActivity();
            m_recorder->shown(*request, activity ? activity->description : std::string(), suggestion, source);
        };
        if (decision == Arbiter::Decision::useLLM
            || (decision == Arbiter::Decision::showNothing && request->forced && llm)) {
            paint(request->modelText, context, element, true);
            if (!m_overlay->currentSuggestion().empty()) {
                RuntimeStatus::shared().lastSuggestion = request->modelText;
                addRecord(request->modelText, PredictionRecord::llm);
                painted = request->modelText;
            }
        } else if (decision == Arbiter::Decision::useFoundation && m_lastFoundation) {
            const std::string candidate = m_lastFoundation->text;
            paint(candidate, context, element, true);
            if (!m_overlay->currentSuggestion().empty()) {
                addRecord(candidate, PredictionRecord::foundation);
                painted = candidate;
            }
        } else {
            m_overlay->hide();
        }
    }
    m_recorder->finished(*request, painted, element);
}

bool AppCoordinator::isNumericField(std::string_view leftText)
{
    return NumericField::isNumericField(leftText);
}

AXElement AppCoordinator::liveFocusedElement()
{
    auto& accessibility = ax();
    const AXResult focused = accessibility.copyAttribute(accessibility.systemWide(), "AXFocusedUIElement");
    if (!focused.ok())
        return nullptr;
    return focused.value.asElement();
}

bool AppCoordinator::focusDrifted(const AXElement& element)
{
    const AXElement live = liveFocusedElement();
    if (!live)
        return false;
    if (subrole(live) == AppPolicy::kSecureTextFieldSubrole)
        return true;
    if (!element)
        return true;
    const auto was = AXTextReader::ElementIdentity::make(element);
    const auto now = AXTextReader::ElementIdentity::make(live);
    if (!was || !now)
        return false;
    return !was->matches(*now);
}

void AppCoordinator::paint(const std::string& text, const TypingContext& context, const AXElement& element,
                           bool freshWebRect)
{
    if (text.empty() || !element)
        return;
    // Never over a window that is no longer in front.
    if (!fieldWindowInFront()) {
        m_overlay->hide();
        return;
    }
    // A ghost only continues a line whose rest is blank.
    std::size_t i = 0;
    while (i < context.rightText.size()) {
        const char32_t cp = text::nextCodePoint(context.rightText, i);
        if (cp == U'\n' || cp == U'\r')
            break;
        if (!text::isWhitespace(cp)) {
            m_overlay->hide();
            return;
        }
    }
    const auto& lastWeb = m_monitor->lastWebCaretRect();
    const bool browser = BrowserContextReader::target(context.appBundleID).has_value();
    if (freshWebRect && (browser || context.isWeb || lastWeb)) {
        if (auto reading = WebTextReader::read(element); reading && reading->caretRect) {
            paintInline(text, context, element, *reading->caretRect);
            return;
        }
        if (browser) {
            if (auto area = AXTextReader::enclosingWebArea(element)) {
                if (auto reading = WebTextReader::read(area); reading && reading->caretRect) {
                    paintInline(text, context, element, *reading->caretRect);
                    return;
                }
            }
        }
    }
    if (lastWeb) {
        paintInline(text, context, element, *lastWeb);
        return;
    }
    std::optional<Rect> caret;
    if (context.isWeb) {
        caret = AXTextReader::preciseCaret(element, context.caretOffset, context.leftText);
    } else if (auto offset = AXTextReader::caretOffset(element)) {
        if (*offset != context.caretOffset)
            return; // the caret moved since the reading: leave the overlay as it is
        // Placed from the field and the caret's line where the toolkit's boxes cannot be taken as
        // they are; the pill is left for a field that tells no caret at all.
        caret = CaretPlacement::caretRect(element, context.caretOffset, context.leftText);
    }
    if (caret) {
        paintInline(text, context, element, *caret);
        return;
    }
    if (auto field = AXTextReader::fieldFrameAppKit(element)) {
        // A pill 6 points above the field's top edge, 4 points in from its left edge.
        const Rect anchor(field->minX() + 4, field->maxY() + 6, 0, 0);
        m_overlay->show(text, anchor, 13, field->maxX(), true, element, context.leftText);
        return;
    }
    m_overlay->hide();
}

void AppCoordinator::paintInline(const std::string& text, const TypingContext& context, const AXElement& element,
                                 Rect caret)
{
    const double fontSize = caret.height() > 0 ? 0.8 * caret.height() : 14;
    m_overlay->show(text, caret, fontSize, AXTextReader::windowMaxX(element), false, element, context.leftText);
}

} // namespace veln
