// The coordinator's prediction pipeline: the context handler, suppression, scheduling with the
// instant paint and the 45 ms debounce, the model request with its staleness checks, arbitration,
// painting and the one record every request leaves behind.
#include "coordinator/AppCoordinator.h"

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
constexpr std::size_t kLogTypedChars = 36;
constexpr std::size_t kPredictionLogTypedChars = 60;
constexpr std::size_t kLiveLogTypedChars = 40;

Accessibility& ax()
{
    return *Platform::current().accessibility;
}

// Whole numbers for the log; a value that is not a finite number prints as "nan".
std::string whole(double value)
{
    if (!std::isfinite(value))
        return "nan";
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

} // namespace

// One model request: what it was started for and what it has gathered so far.
struct AppCoordinator::Request {
    std::shared_ptr<const TypingContext> context;
    RequestToken token;
    // latestElement when the request started; null when none was known.
    AXElement startElement;
    bool forced = false;
    SteadyTime started;
    std::string brief;
    std::string modelText;
    bool cancelled = false;
    // The stream was abandoned because the field, the element or the switch changed.
    bool stoppedReading = false;
    bool finished = false;
    PredictionStream stream;

    void cancel()
    {
        cancelled = true;
        stream.cancel();
    }
};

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
    auto request = std::make_shared<Request>();
    request->context = std::move(context);
    request->token = std::move(token);
    request->startElement = m_latestElement;
    request->forced = forced;
    request->started = MainLoop::main().now();
    m_inFlight = request;
    // The request runs in its own turn of the main loop, like a new task.
    MainLoop::main().post(m_alive.guard([this, request] { startRequest(request); }));
}

void AppCoordinator::startRequest(const std::shared_ptr<Request>& request)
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

bool AppCoordinator::sameRequestStillWanted(const Request& request) const
{
    return SettingsStore::shared().enabled() && m_latestContext && request.token.matches(*m_latestContext)
           && m_latestElement;
}

void AppCoordinator::receiveElement(const std::shared_ptr<Request>& request, const std::string& element)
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

void AppCoordinator::finishRequest(const std::shared_ptr<Request>& request)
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
            PredictionHistory::shared().add(PredictionRecord::make(activity ? activity->description : std::string(),
                                                                   context.appBundleID, context.leftText,
                                                                   request->brief, suggestion,
                                                                   PredictionRecord::shown, source));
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
    record(*request, painted, element);
}

void AppCoordinator::record(const Request& request, const std::string& painted, const AXElement& element)
{
    const TypingContext& context = *request.context;
    // Typed text reaches the diagnostic log only while the debug switch is on.
    if (debugTapEnabled()) {
        // One log line each, whatever line breaks the texts hold.
        std::string line = "predict '\u2026" + text::singleLine(text::graphemeSuffix(context.leftText, kLogTypedChars)) +
            "' \u2192 shown='" + text::singleLine(painted) + "' llm='" + text::singleLine(request.modelText) + "'";
        if (painted.empty())
            line += " (not painted)";
        logLine(line);
        logLine("   BRIEF the model saw: [" + (request.brief.empty() ? std::string("<empty>") : text::singleLine(request.brief)) + "]");
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(MainLoop::main().now() - request.started);
    PredictionLog::shared().add(PredictionLog::Record::make(context.appBundleID, context.leftText, request.brief, painted,
                                                            label(SettingsStore::shared().model()), elapsed.count()));
    ActivityStream::shared().notePrediction(text::graphemeSuffix(context.leftText, kPredictionLogTypedChars), painted);
    if (debugTapEnabled())
        liveLog(liveLogLine(request, painted, element));
    if ((!request.modelText.empty() || !painted.empty()) && element) {
        GhostDiag::Entry entry;
        entry.app = context.appBundleID;
        entry.role = AXTextReader::role(element).value_or("?");
        entry.painted = !painted.empty();
        entry.web = context.isWeb;
        GhostDiag::shared().add(std::move(entry));
    }
}

std::string AppCoordinator::liveLogLine(const Request& request, const std::string& painted, const AXElement& element)
{
    const TypingContext& context = *request.context;
    std::string caret = "noElem";
    std::string diagnostics;
    if (element) {
        const std::string role = AXTextReader::role(element).value_or("?");
        auto rect = AXTextReader::preciseCaret(element, context.caretOffset, context.leftText);
        if (!rect)
            rect = AXTextReader::estimatedCaret(element, context.caretOffset, context.leftText);
        caret = rect ? role + "@" + whole(rect->minX()) + "," + whole(rect->minY()) : role + "/nil";
        if (debugTapEnabled()) {
            const auto font = AXTextReader::fontSizeOf(element);
            std::string marker = "nil";
            if (auto webArea = AXTextReader::enclosingWebArea(element)) {
                if (auto reading = WebTextReader::read(webArea); reading && reading->caretRect)
                    marker = "(" + whole(reading->caretRect->minX()) + "," + whole(reading->caretRect->minY()) + ")";
            }
            diagnostics = " raw=[" + AXTextReader::caretDebug(element, context.caretOffset)
                          + " font=" + (font ? whole(*font) : std::string("?"))
                          + " web=" + (context.isWeb ? "true" : "false") + " markerWA=" + marker + "]";
        }
    }
    std::string outcome;
    if (!painted.empty())
        outcome = "PAINTED " + painted + (painted != request.modelText ? " [foundation]" : "");
    else if (!request.modelText.empty())
        outcome = "not-painted " + request.modelText;
    else
        outcome = "\u2014(suppressed)";
    return "[" + context.appBundleID + "] caret=" + caret + diagnostics + " type=\"\u2026"
           + text::graphemeSuffix(context.leftText, kLiveLogTypedChars) + "\" | predict=\"" + outcome + "\"";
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
