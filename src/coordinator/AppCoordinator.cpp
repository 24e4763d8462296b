#include "coordinator/AppCoordinator.h"

#include "base/AtomicFile.h"
#include "base/DebugLog.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "capture/AXTextReader.h"
#include "capture/FocusMonitor.h"
#include "capture/InputController.h"
#include "capture/TextInserter.h"
#include "context/BrowserContextReader.h"
#include "context/ClipboardWatcher.h"
#include "context/ContextStore.h"
#include "context/ScreenContextReader.h"
#include "coordinator/ContextGathering.h"
#include "coordinator/GhostOverlayController.h"
#include "coordinator/ModelReloads.h"
#include "coordinator/PredictionHistory.h"
#include "coordinator/PredictionRecord.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"
#include "platform/Workspace.h"
#include "prediction/FoundationPredictor.h"
#include "prediction/LlamaVisionRuntime.h"
#include "prediction/MLXEngine.h"
#include "prediction/ModelTiers.h"
#include "prediction/NgramModel.h"
#include "prediction/PredictionBackends.h"
#include "prediction/SuggestionSplitter.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"

namespace veln {

namespace {

std::shared_ptr<VisionLanguageRuntime> visionRuntimeOr(std::shared_ptr<VisionLanguageRuntime> runtime)
{
    return runtime ? std::move(runtime) : LlamaVisionRuntime::makeDefault();
}

} // namespace

AppCoordinator::AppCoordinator()
    : AppCoordinator(Options{})
{
}

AppCoordinator::AppCoordinator(Options options)
    : m_monitor(FocusMonitor::create([](std::string_view bundleID) {
        return BrowserContextReader::target(bundleID).has_value();
    }))
    , m_engine(std::make_unique<PredictionEngine>(std::move(options.llamaRuntime), std::move(options.engineOptions)))
    , m_mlxEngine(std::make_unique<MLXEngine>(std::string(ModelTiers::mlxModelID(ModelChoice::zuvo)),
                                              visionRuntimeOr(std::move(options.visionRuntime))))
    , m_backends(std::make_unique<PredictionBackends>(*m_engine, *m_mlxEngine, std::move(options.downloads)))
    , m_overlay(std::make_unique<GhostOverlayController>())
    , m_input(std::make_unique<InputController>())
    , m_clipboard(std::make_unique<ClipboardWatcher>())
    , m_screenReader(std::make_unique<ScreenContextReader>())
    , m_foundation(std::make_unique<FoundationPredictor>(NgramModel::shared()))
    , m_context(std::make_unique<ContextGathering>(*m_engine, *m_screenReader,
                                                   [this] {
                                                       return m_latestContext ? std::optional(*m_latestContext)
                                                                              : std::nullopt;
                                                   }))
    , m_models(std::make_unique<ModelReloads>(*m_backends))
{
    m_instant = std::move(options.instantLayer);
    if (!m_instant)
        m_instant = [this](const TypingContext& context) { return m_foundation->best(context); };
}

AppCoordinator::~AppCoordinator() = default;

void AppCoordinator::start()
{
    VELN_ASSERT_MAIN();
    if (m_started)
        return;
    m_started = true;
    auto& status = RuntimeStatus::shared();
    auto& settings = SettingsStore::shared();
    auto& platform = Platform::current();

    status.runBenchmark = m_alive.guard([this] { m_models->runBenchmark(); });
    status.captureScreenNow = m_alive.guard([this] { m_context->captureScreenContext(true); });
    if (platform.accessibility)
        platform.accessibility->isProcessTrustedWithPrompt(true);
    MainLoop::main().post(m_alive.guard([this] { m_models->reloadEffectiveIfNeeded("launch"); }));
    m_models->startRAMMonitor();
    m_engine->setProfile(settings.userProfile());

    observeSettings();

    m_clipboard->onCopy = m_alive.guard([this](const std::string& text, const std::string& app) {
        m_context->noteCopy(text, app);
    });
    if (settings.useClipboardContext())
        m_clipboard->start();
    MainLoop::main().post(m_alive.guard([this] {
        m_engine->setContext(ContextStore::assemble(ContextStore::shared().items(), 600));
    }));
    m_context->startScreenContext();

    // The front application focus tracking sees goes into the runtime status.
    m_subscriptions.push_back(m_monitor->frontApp.subscribe(
        [](const std::optional<RunningApplication>& app) { RuntimeStatus::shared().lastFrontApp = app; }));
    m_monitor->onContext = m_alive.guard([this](TypingContext context, const AXElement& element) {
        handleContext(std::move(context), element);
    });
    m_monitor->start();
    m_overlay->onVisibilityChanged = m_alive.guard([this](bool visible) { m_input->setVisible(visible); });
    m_input->onAction = m_alive.guard([this](InputAction action) { handleAction(action); });
    writeForceShortcut(settings.forcePredictKeyCode(), settings.forcePredictModifiers());
    m_input->start();
    if (platform.workspace) {
        m_spaceChange = platform.workspace->onActiveSpaceDidChange(
            [main = MainLoop::main().poster(), dismiss = m_alive.guard([this] { dismissGhost(false); })] {
                main.post(dismiss);
            });
    }
}

void AppCoordinator::observeSettings()
{
    auto& settings = SettingsStore::shared();
    m_subscriptions.push_back(debounce(settings.userProfile, profileDebounce,
                                       m_alive.guard([this](const std::string& text) { m_engine->setProfile(text); })));
    // The reload reads the settings when it runs, after the store holds the new value.
    m_subscriptions.push_back(settings.model.subscribe(m_alive.guard([this](const ModelChoice&) {
        MainLoop::main().post(m_alive.guard([this] { m_models->reloadEffectiveIfNeeded("model-pick"); }));
    })));
    m_subscriptions.push_back(settings.autoModelByRAM.subscribe(m_alive.guard([this](const bool&) {
        MainLoop::main().post(m_alive.guard([this] { m_models->reloadEffectiveIfNeeded("auto-toggle"); }));
    })));
    m_subscriptions.push_back(settings.useClipboardContext.subscribe(m_alive.guard([this](const bool& on) {
        if (on) {
            m_clipboard->start();
            return;
        }
        m_clipboard->stop();
        m_context->forgetCopies();
    })));
    m_subscriptions.push_back(settings.useScreenContext.subscribe(m_alive.guard([this](const bool& on) {
        if (on) {
            if (auto capture = Platform::current().screenCapture)
                capture->requestAccess();
        } else {
            m_context->forgetScreen();
        }
        // Observers run before the store holds the new value: this capture still follows the
        // previous one, and the timer's next tick the new one.
        m_context->captureScreenContext(false);
    })));
    m_subscriptions.push_back(settings.useActivityContext.subscribe(m_alive.guard([this](const bool& on) {
        if (!on)
            m_context->forgetActivity();
    })));
    m_subscriptions.push_back(settings.enabled.subscribe(m_alive.guard([this](const bool& on) {
        if (on)
            return;
        m_overlay->hide();
        cancelPending();
    })));
    m_subscriptions.push_back(settings.forcePredictKeyCode.subscribe(m_alive.guard([this](const std::int64_t& code) {
        writeForceShortcut(code, SettingsStore::shared().forcePredictModifiers());
    })));
    m_subscriptions.push_back(settings.forcePredictModifiers.subscribe(m_alive.guard([this](const std::int64_t& mods) {
        writeForceShortcut(SettingsStore::shared().forcePredictKeyCode(), mods);
    })));
}

void AppCoordinator::writeForceShortcut(std::int64_t keyCode, std::int64_t modifiers)
{
    // The modifier mask keeps its low 32 bits, zero-extended.
    const auto mods = static_cast<std::uint64_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(modifiers)));
    m_input->setForceShortcut(InputController::ForceShortcut{keyCode, mods});
}

void AppCoordinator::handleAction(InputAction action)
{
    VELN_ASSERT_MAIN();
    switch (action) {
    case InputAction::acceptFull:
        acceptFull();
        break;
    case InputAction::acceptWord:
        acceptWord();
        break;
    case InputAction::dismiss:
        PredictionHistory::shared().markOutcome(PredictionRecord::dismissed, m_overlay->currentSuggestion());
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

void AppCoordinator::handleTyping()
{
    m_acceptRetry.reset();
    disarmToggleBack();
    m_overlay->hide();
    rereadAfter(typingRereadDelay);
}

void AppCoordinator::rereadAfter(Millis delay)
{
    MainLoop::main().postAfter(delay, m_alive.guard([this] { m_monitor->emitCurrent(); }));
}

std::optional<AppCoordinator::Validated> AppCoordinator::validatedAccept(std::string_view caller, bool* unsettled)
{
    const std::string name(caller);
    if (m_overlay->currentSuggestion().empty()) {
        logLine(name + ": no suggestion (race) \u2014 ignored");
        return std::nullopt;
    }
    if (!m_latestElement) {
        logLine(name + ": NO focused element");
        return std::nullopt;
    }
    if (m_overlay->paintedElement() && !AXTextReader::sameTextElement(m_overlay->paintedElement(), m_latestElement)) {
        logLine(name + ": focus moved since paint \u2014 ignored");
        m_overlay->hide();
        return std::nullopt;
    }
    // The window in front is asked afresh: a key pressed just after another window came to the
    // front must not reach the field behind it.
    const bool windowLeft = m_frontWatch && !m_frontWatch->stillInFront();
    if (!windowLeft && unsettled && focusDrifted(m_latestElement)) {
        *unsettled = true;
        return std::nullopt;
    }
    if (windowLeft || focusDrifted(m_latestElement)) {
        logLine(name + ": live focus moved/secure since paint \u2014 ignored");
        m_overlay->hide();
        return std::nullopt;
    }
    if (m_latestContext && m_latestContext->leftText != m_overlay->paintedLeftText()) {
        logLine(name + ": text changed since paint \u2014 ignored");
        m_overlay->hide();
        return std::nullopt;
    }
    return Validated{m_overlay->currentSuggestion(), m_latestElement};
}

bool AppCoordinator::insertNeedsKeystrokes() const
{
    if (m_overlay->paintedAsPill())
        return true;
    if (m_latestContext && m_latestContext->isWeb)
        return true;
    if (BrowserContextReader::target(m_latestContext ? m_latestContext->appBundleID : std::string()))
        return true;
    return m_latestElement && AXTextReader::enclosingWebArea(m_latestElement) != nullptr;
}

void AppCoordinator::acceptFull()
{
    accept(true);
}

void AppCoordinator::acceptWord()
{
    accept(false);
}

void AppCoordinator::accept(bool wholeSuggestion)
{
    cancelPending();
    m_acceptRetry.reset();
    tryAccept(wholeSuggestion, MainLoop::main().now() + acceptSettleBound);
}

void AppCoordinator::tryAccept(bool wholeSuggestion, SteadyTime settleBy)
{
    // The focus is judged once it has settled: while it is elsewhere, looked at again shortly,
    // and refused only when it is still elsewhere at the bound.
    bool unsettled = false;
    const bool mayWait = MainLoop::main().now() + acceptSettleStep <= settleBy;
    const auto validated =
        validatedAccept(wholeSuggestion ? "acceptFull" : "acceptWord", mayWait ? &unsettled : nullptr);
    if (unsettled) {
        m_acceptRetry = MainLoop::main().startTimer(
            acceptSettleStep, m_alive.guard([this, wholeSuggestion, settleBy] { tryAccept(wholeSuggestion, settleBy); }));
        return;
    }
    if (!validated)
        return;
    const std::string& s = validated->suggestion;
    if (wholeSuggestion)
        logLine("acceptFull firing, suggestion=\"" + s + "\" (" + std::to_string(text::graphemeCount(s)) + " chars)");
    const std::string_view source =
        m_lastFoundation && m_lastFoundation->text == s ? PredictionRecord::foundation : PredictionRecord::llm;
    const std::string_view outcome = wholeSuggestion ? PredictionRecord::acceptedPhrase : PredictionRecord::acceptedWord;
    auto& history = PredictionHistory::shared();
    if (!history.markOutcome(outcome, s) && !s.empty()) {
        const std::string left = m_latestContext ? m_latestContext->leftText : std::string();
        const std::string app = m_latestContext ? m_latestContext->appBundleID : std::string();
        history.add(PredictionRecord::make("", app, left, "", s, outcome, source));
    }
    const std::string inserted = wholeSuggestion ? s : SuggestionSplitter::firstWord(s);
    auto& ngram = NgramModel::shared();
    ngram.learnAccepted(inserted, m_latestContext ? m_latestContext->leftText : std::string());
    ngram.resetPrevLeft();
    // Decided before hiding: hiding forgets that the ghost was a pill.
    const bool keystrokes = insertNeedsKeystrokes();
    m_overlay->hide();
    m_insertionSettlesAt = MainLoop::main().now() + acceptRereadDelay;
    TextInserter::insert(inserted, validated->element, keystrokes ? TextInserter::Target::web : TextInserter::Target::native);
    SettingsStore::shared().addWordsSaved(static_cast<std::int64_t>(wordCount(inserted)));
    rereadAfter(acceptRereadDelay);
}

void AppCoordinator::dismissGhost(bool armToggle)
{
    cancelPending();
    m_acceptRetry.reset();
    m_inFlightToken.reset();
    if (m_latestContext)
        m_dismissedToken = RequestToken::of(m_latestContext);
    else
        m_dismissedToken.reset();
    if (armToggle)
        armToggleBack();
    else
        disarmToggleBack();
    m_overlay->hide();
}

void AppCoordinator::followFrontWindow(const AXElement& element)
{
    auto workspace = Platform::current().workspace;
    if (!workspace || !element || !Platform::current().accessibility)
        return;
    const auto pid = Platform::current().accessibility->pid(element);
    if (!pid)
        return;
    if (!m_frontWatch || m_frontWatch->ended() || m_frontWatchPid != pid) {
        m_frontWatchPid = pid;
        m_frontWatch = workspace->watchFrontWindow(*pid, m_alive.guard([this] { frontWindowLeft(); }));
    }
    // The field read last is the one a ghost belongs to: its going ends the watch too.
    if (m_frontWatch)
        m_frontWatch->followElement(element);
}

void AppCoordinator::frontWindowLeft()
{
    // As for a Space change: hidden, pending work dropped, the text remembered as dismissed (so a
    // late model answer paints nothing), toggle-back not armed. The keys are let go with the ghost.
    dismissGhost(false);
}

bool AppCoordinator::fieldWindowInFront() const
{
    return !m_frontWatch || !m_frontWatch->ended();
}

void AppCoordinator::armToggleBack()
{
    m_input->setCanToggleBack(true);
    m_toggleArm = MainLoop::main().startTimer(toggleBackWindow, m_alive.guard([this] { m_input->setCanToggleBack(false); }));
}

void AppCoordinator::disarmToggleBack()
{
    m_toggleArm.reset();
    m_input->setCanToggleBack(false);
}

std::size_t AppCoordinator::wordCount(std::string_view text)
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

bool AppCoordinator::debugTapEnabled()
{
    return tarnoDebugEnabled();
}

std::filesystem::path AppCoordinator::liveLogURL()
{
    const auto folder = Paths::logs();
    (void)AtomicFile::ensureFolder(folder);
    return folder / "tarno_live.log";
}

void AppCoordinator::liveLog(std::string_view line)
{
    if (!debugTapEnabled())
        return;
    // Created 0600 in a 0700 folder, appended to, never through a symbolic link; a lost line is
    // not retried.
    (void)AtomicFile::appendSecure(liveLogURL(), line);
}

} // namespace veln
