#include "coordinator/KeyActions.h"

#include "base/DebugLog.h"
#include "base/Text.h"
#include "capture/AXTextReader.h"
#include "capture/AppPolicy.h"
#include "capture/FocusMonitor.h"
#include "capture/InputController.h"
#include "capture/LineKeys.h"
#include "capture/TextInserter.h"
#include "context/BrowserContextReader.h"
#include "coordinator/CoordinatorServices.h"
#include "coordinator/GhostOverlayController.h"
#include "coordinator/GhostPainter.h"
#include "coordinator/PredictionPipeline.h"
#include "coordinator/PredictionRecord.h"
#include "coordinator/PredictionRecorder.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "prediction/NgramModel.h"
#include "prediction/SuggestionSplitter.h"
#include "state/SettingsStore.h"

#include <utility>

namespace veln {

KeyActions::KeyActions(const CoordinatorServices& services, PredictionPipeline& pipeline,
                       GhostOverlayController& overlay, GhostPainter& painter, PredictionRecorder& recorder,
                       InputController& input, FocusMonitor& monitor)
    : m_loop(services.loop)
    , m_platform(services.platform)
    , m_settings(services.settings)
    , m_ngram(services.ngram)
    , m_pipeline(pipeline)
    , m_overlay(overlay)
    , m_painter(painter)
    , m_recorder(recorder)
    , m_input(input)
    , m_monitor(monitor)
{
}

void KeyActions::handleAction(InputAction action)
{
    VELN_ASSERT_MAIN();
    switch (action) {
    case InputAction::acceptFull:
        accept(true);
        break;
    case InputAction::acceptWord:
        accept(false);
        break;
    case InputAction::dismiss:
        m_recorder.dismissed(m_overlay.currentSuggestion());
        dismissGhost(true);
        break;
    case InputAction::typing:
        handleTyping();
        break;
    case InputAction::forcePredict:
        forcePredict();
        break;
    }
}

void KeyActions::handleTyping()
{
    cancelRetry();
    disarmToggleBack();
    // A ghost belongs to its line: after a key that left it, nothing painted for the old line may
    // come back, neither a model's late answer nor a reading taken before the key reached the field.
    // Told while the ghost still shows: the line it was painted for is the one the key left.
    if (const auto& key = m_input.typedKey(); key && LineKeys::endsLine(*key))
        m_pipeline.endLine(LineKeys::typesLineBreak(*key) ? PredictionPipeline::LineBreak::typed
                                                          : PredictionPipeline::LineBreak::notTyped);
    m_overlay.hide();
    // Keys that come together (a fast typist, a burst) make one re-read, after the last of them:
    // a reading per key would only ask the application for the text it is still typing in.
    m_readBeforeKey = m_pipeline.latestContext();
    m_typingReread = m_loop.startTimer(typingRereadDelay, m_alive.guard([this] { rereadTyping(typingRereadDelay); }));
}

void KeyActions::rereadTyping(Millis waited)
{
    m_monitor.emitCurrent();
    const auto& now = m_pipeline.latestContext();
    const bool unchanged = now == m_readBeforeKey
                           || (now && m_readBeforeKey && now->leftText == m_readBeforeKey->leftText
                               && now->rightText == m_readBeforeKey->rightText
                               && now->caretOffset == m_readBeforeKey->caretOffset);
    if (!unchanged || waited >= typingRereadLongest) {
        m_typingReread.reset();
        return;
    }
    const Millis next = waited * 2;
    m_typingReread = m_loop.startTimer(next, m_alive.guard([this, next] { rereadTyping(next); }));
}

void KeyActions::rereadAfter(Millis delay)
{
    m_loop.postAfter(delay, m_alive.guard([this] { m_monitor.emitCurrent(); }));
}

std::optional<KeyActions::Validated> KeyActions::validatedAccept(std::string_view caller, bool* unsettled)
{
    const std::string name(caller);
    const AXElement& latestElement = m_pipeline.latestElement();
    if (m_overlay.currentSuggestion().empty()) {
        logLine(name + ": no suggestion (race) \u2014 ignored");
        return std::nullopt;
    }
    if (!latestElement) {
        logLine(name + ": NO focused element");
        return std::nullopt;
    }
    if (m_overlay.paintedElement() && !AXTextReader::sameTextElement(m_overlay.paintedElement(), latestElement)) {
        logLine(name + ": focus moved since paint \u2014 ignored");
        m_overlay.hide();
        return std::nullopt;
    }
    // A field that is gone takes no text: the key is better off with whatever has the focus now.
    if (m_platform.accessibility->copyAttribute(latestElement, "AXRole").error == AXError::invalidUIElement) {
        logLine(name + ": field gone since paint \u2014 ignored");
        m_overlay.hide();
        return std::nullopt;
    }
    // The window in front is asked afresh: a key pressed just after another window came to the
    // front must not reach the field behind it.
    const bool windowLeft = m_painter.fieldWindowLeftFront();
    if (!windowLeft && unsettled && focusDrifted(latestElement)) {
        *unsettled = true;
        return std::nullopt;
    }
    if (windowLeft || focusDrifted(latestElement)) {
        logLine(name + ": live focus moved/secure since paint \u2014 ignored");
        m_overlay.hide();
        return std::nullopt;
    }
    const auto& latest = m_pipeline.latestContext();
    if (latest && latest->leftText != m_overlay.paintedLeftText()) {
        logLine(name + ": text changed since paint \u2014 ignored");
        m_overlay.hide();
        return std::nullopt;
    }
    return Validated{m_overlay.currentSuggestion(), latestElement};
}

bool KeyActions::insertNeedsKeystrokes() const
{
    const auto& latest = m_pipeline.latestContext();
    if (m_overlay.paintedAsPill())
        return true;
    if (latest && latest->isWeb)
        return true;
    if (BrowserContextReader::target(latest ? latest->appBundleID : std::string()))
        return true;
    const AXElement& element = m_pipeline.latestElement();
    return element && AXTextReader::enclosingWebArea(element) != nullptr;
}

void KeyActions::accept(bool wholeSuggestion)
{
    m_pipeline.cancelPending();
    // A second press while the first waits stands for the same acceptance: one key is held.
    m_acceptRetry.reset();
    m_heldKey = m_input.actionKey();
    tryAccept(wholeSuggestion, m_loop.now() + acceptSettleBound);
}

void KeyActions::tryAccept(bool wholeSuggestion, SteadyTime settleBy)
{
    // The focus is judged once it has settled: while it is elsewhere, looked at again shortly,
    // and refused only when it is still elsewhere at the bound.
    bool unsettled = false;
    const bool mayWait = m_loop.now() + acceptSettleStep <= settleBy;
    const auto validated =
        validatedAccept(wholeSuggestion ? "acceptFull" : "acceptWord", mayWait ? &unsettled : nullptr);
    if (unsettled) {
        m_acceptRetry = m_loop.startTimer(
            acceptSettleStep, m_alive.guard([this, wholeSuggestion, settleBy] { tryAccept(wholeSuggestion, settleBy); }));
        return;
    }
    if (!validated) {
        handBackHeldKey();
        return;
    }
    m_heldKey.reset();
    const std::string& s = validated->suggestion;
    if (wholeSuggestion)
        logLine("acceptFull firing, suggestion=\"" + s + "\" (" + std::to_string(text::graphemeCount(s)) + " chars)");
    const auto& lastFoundation = m_pipeline.lastFoundation();
    const std::string_view source =
        lastFoundation && lastFoundation->text == s ? PredictionRecord::foundation : PredictionRecord::llm;
    const std::string_view outcome = wholeSuggestion ? PredictionRecord::acceptedPhrase : PredictionRecord::acceptedWord;
    const auto& latest = m_pipeline.latestContext();
    m_recorder.accepted(outcome, s, source, latest.get());
    const std::string inserted = wholeSuggestion ? s : SuggestionSplitter::firstWord(s);
    m_ngram.learnAccepted(inserted, latest ? latest->leftText : std::string());
    m_ngram.resetPrevLeft();
    // Decided before hiding: hiding forgets that the ghost was a pill.
    const bool keystrokes = insertNeedsKeystrokes();
    m_overlay.hide();
    m_pipeline.holdReadingsUntil(m_loop.now() + acceptRereadDelay);
    TextInserter::insert(inserted, validated->element, keystrokes ? TextInserter::Target::web : TextInserter::Target::native);
    m_settings.addWordsSaved(static_cast<std::int64_t>(wordCount(inserted)));
    rereadAfter(acceptRereadDelay);
}

void KeyActions::forcePredict()
{
    cancelRetry();
    m_heldKey = m_input.actionKey();
    forcePredictOnceSettled(m_loop.now() + acceptSettleBound);
}

void KeyActions::forcePredictOnceSettled(SteadyTime settleBy)
{
    VELN_ASSERT_MAIN();
    if (!m_pipeline.mayForce()) {
        handBackHeldKey();
        return;
    }
    if (focusDrifted(m_pipeline.latestElement())) {
        // The held shortcut may have moved the focus for a moment, as for acceptance: looked at
        // again until the bound.
        if (m_loop.now() + acceptSettleStep <= settleBy)
            m_acceptRetry = m_loop.startTimer(acceptSettleStep,
                                              m_alive.guard([this, settleBy] { forcePredictOnceSettled(settleBy); }));
        else
            handBackHeldKey();
        return;
    }
    m_heldKey.reset();
    disarmToggleBack();
    m_pipeline.force();
}

void KeyActions::handBackHeldKey()
{
    m_acceptRetry.reset();
    if (auto key = std::exchange(m_heldKey, std::nullopt))
        m_input.handBack(*key);
}

void KeyActions::cancelRetry()
{
    if (m_acceptRetry)
        handBackHeldKey();
    m_heldKey.reset();
}

void KeyActions::dismissGhost(bool armToggle)
{
    m_pipeline.dismiss();
    cancelRetry();
    if (armToggle)
        armToggleBack();
    else
        disarmToggleBack();
    m_overlay.hide();
}

void KeyActions::armToggleBack()
{
    m_input.setCanToggleBack(true);
    m_toggleArm = m_loop.startTimer(toggleBackWindow, m_alive.guard([this] { m_input.setCanToggleBack(false); }));
}

void KeyActions::disarmToggleBack()
{
    m_toggleArm.reset();
    m_input.setCanToggleBack(false);
}

AXElement KeyActions::liveFocusedElement()
{
    auto& accessibility = *m_platform.accessibility;
    const AXResult focused = accessibility.copyAttribute(accessibility.systemWide(), "AXFocusedUIElement");
    if (!focused.ok())
        return nullptr;
    return focused.value.asElement();
}

bool KeyActions::focusDrifted(const AXElement& element)
{
    const AXElement live = liveFocusedElement();
    if (!live)
        return false;
    if (AppPolicy::subrole(*m_platform.accessibility, live) == AppPolicy::kSecureTextFieldSubrole)
        return true;
    if (!element)
        return true;
    const auto was = AXTextReader::ElementIdentity::make(element);
    const auto now = AXTextReader::ElementIdentity::make(live);
    if (!was || !now)
        return false;
    return !was->matches(*now);
}

std::size_t KeyActions::wordCount(std::string_view text)
{
    std::size_t count = 0;
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A carriage return and line feed make one character, which is not a line feed.
        const bool separator = c == ' ' || c == '\t' || (c == '\n' && (i == 0 || text[i - 1] != '\r'));
        if (!separator && !inWord)
            ++count;
        inWord = !separator;
    }
    return count;
}

} // namespace veln
