#include "coordinator/AppCoordinator.h"

#include "capture/FocusMonitor.h"
#include "capture/InputController.h"
#include "context/BrowserContextReader.h"
#include "context/ContextSources.h"
#include "context/ContextStore.h"
#include "coordinator/ContextGathering.h"
#include "coordinator/GhostOverlayController.h"
#include "coordinator/GhostPainter.h"
#include "coordinator/ModelReloads.h"
#include "coordinator/PredictionRecorder.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"
#include "platform/Workspace.h"
#include "prediction/FoundationPredictor.h"
#include "prediction/LlamaVisionRuntime.h"
#include "prediction/MLXEngine.h"
#include "prediction/ModelTiers.h"
#include "prediction/PredictionBackends.h"
#include "state/RuntimeStatus.h"
#include "state/SettingsStore.h"

namespace veln {

namespace {

std::shared_ptr<VisionLanguageRuntime> visionRuntimeOr(std::shared_ptr<VisionLanguageRuntime> runtime)
{
    return runtime ? std::move(runtime) : LlamaVisionRuntime::makeDefault();
}

PredictionPipeline::InstantLayer instantOr(PredictionPipeline::InstantLayer layer, FoundationPredictor& foundation)
{
    if (layer)
        return layer;
    return [&foundation](const TypingContext& context) { return foundation.best(context); };
}

} // namespace

AppCoordinator::AppCoordinator()
    : AppCoordinator(Options{})
{
}

AppCoordinator::AppCoordinator(Options options)
    : m_services(CoordinatorServices::shared())
    , m_monitor(FocusMonitor::create([](std::string_view bundleID) {
        return BrowserContextReader::target(bundleID).has_value();
    }))
    , m_engine(std::make_unique<PredictionEngine>(std::move(options.llamaRuntime), std::move(options.engineOptions)))
    , m_mlxEngine(std::make_unique<MLXEngine>(std::string(ModelTiers::mlxModelID(ModelChoice::zuvo)),
                                              visionRuntimeOr(std::move(options.visionRuntime))))
    , m_backends(std::make_unique<PredictionBackends>(*m_engine, *m_mlxEngine, std::move(options.downloads)))
    , m_overlay(std::make_unique<GhostOverlayController>())
    , m_input(std::make_unique<InputController>())
    , m_foundation(std::make_unique<FoundationPredictor>(m_services.ngram))
    , m_context(std::make_unique<ContextGathering>(m_services, *m_engine,
                                                   [this]() -> std::optional<TypingContext> {
                                                       const auto& latest = m_pipeline->latestContext();
                                                       return latest ? std::optional(*latest) : std::nullopt;
                                                   }))
    , m_models(std::make_unique<ModelReloads>(*m_backends))
    , m_recorder(std::make_unique<PredictionRecorder>(m_services.loop, m_services.settings, m_services.history,
                                                      m_services.log, m_services.diag, m_services.activity))
    , m_painter(std::make_unique<GhostPainter>(m_services.platform, *m_overlay, *m_monitor))
    , m_pipeline(std::make_unique<PredictionPipeline>(m_services, *m_overlay, *m_painter, *m_recorder, *m_context,
                                                      *m_backends, *m_models,
                                                      instantOr(std::move(options.instantLayer), *m_foundation)))
    , m_keyActions(std::make_unique<KeyActions>(m_services, *m_pipeline, *m_overlay, *m_painter, *m_recorder, *m_input,
                                                *m_monitor))
{
    m_pipeline->onFieldChanged = m_alive.guard([this] { m_keyActions->disarmToggleBack(); });
    m_painter->onWindowLeft = m_alive.guard([this] {
        // As for a Space change: hidden, pending work dropped, the text remembered as dismissed
        // (so a late model answer paints nothing), toggle-back not armed. The keys are let go
        // with the ghost.
        m_keyActions->dismissGhost(false);
    });
}

AppCoordinator::~AppCoordinator() = default;

void AppCoordinator::start()
{
    VELN_ASSERT_MAIN();
    if (m_started)
        return;
    m_started = true;
    auto& status = m_services.status;
    auto& settings = m_services.settings;
    auto& platform = m_services.platform;

    status.runBenchmark = m_alive.guard([this] { m_models->runBenchmark(); });
    status.captureScreenNow = m_alive.guard([this] { m_context->captureScreenContext(true); });
    if (platform.accessibility)
        platform.accessibility->isProcessTrustedWithPrompt(true);
    m_services.loop.post(m_alive.guard([this] { m_models->reloadEffectiveIfNeeded("launch"); }));
    m_models->startRAMMonitor();
    m_engine->setProfile(settings.userProfile());

    observeSettings();

    m_context->startReaders();
    m_services.loop.post(m_alive.guard([this] {
        m_engine->setContext(ContextStore::assemble(m_services.context.items(), 600));
    }));
    m_context->startScreenContext();

    // The front application focus tracking sees goes into the runtime status.
    m_subscriptions.push_back(m_monitor->frontApp.subscribe(
        [&status](const std::optional<RunningApplication>& app) { status.lastFrontApp = app; }));
    m_monitor->onContext = m_alive.guard([this](TypingContext context, const AXElement& element) {
        m_pipeline->handleContext(std::move(context), element);
    });
    m_monitor->start();
    m_overlay->onVisibilityChanged = m_alive.guard([this](bool visible) { m_input->setVisible(visible); });
    m_input->onAction = m_alive.guard([this](InputAction action) { m_keyActions->handleAction(action); });
    writeForceShortcut(settings.forcePredictKeyCode(), settings.forcePredictModifiers());
    m_input->start();
    if (platform.workspace) {
        m_spaceChange = platform.workspace->onActiveSpaceDidChange(
            [main = m_services.loop.poster(), dismiss = m_alive.guard([this] { m_keyActions->dismissGhost(false); })] {
                main.post(dismiss);
            });
    }
}

void AppCoordinator::observeSettings()
{
    auto& settings = m_services.settings;
    m_subscriptions.push_back(debounce(settings.userProfile, profileDebounce,
                                       m_alive.guard([this](const std::string& text) { m_engine->setProfile(text); })));
    // The reload reads the settings when it runs, after the store holds the new value.
    m_subscriptions.push_back(settings.model.subscribe(m_alive.guard([this](const ModelChoice&) {
        m_services.loop.post(m_alive.guard([this] { m_models->reloadEffectiveIfNeeded("model-pick"); }));
    })));
    m_subscriptions.push_back(settings.autoModelByRAM.subscribe(m_alive.guard([this](const bool&) {
        m_services.loop.post(m_alive.guard([this] { m_models->reloadEffectiveIfNeeded("auto-toggle"); }));
    })));
    for (const ContextSources::Switch& source : ContextSources::switches()) {
        m_subscriptions.push_back(source.setting(settings).subscribe(
            m_alive.guard([this, which = source.id](const bool& on) { m_context->switchSource(which, on); })));
    }
    m_subscriptions.push_back(settings.enabled.subscribe(m_alive.guard([this](const bool& on) {
        if (on)
            return;
        m_overlay->hide();
        m_pipeline->cancelPending();
    })));
    m_subscriptions.push_back(settings.forcePredictKeyCode.subscribe(m_alive.guard([this](const std::int64_t& code) {
        writeForceShortcut(code, m_services.settings.forcePredictModifiers());
    })));
    m_subscriptions.push_back(settings.forcePredictModifiers.subscribe(m_alive.guard([this](const std::int64_t& mods) {
        writeForceShortcut(m_services.settings.forcePredictKeyCode(), mods);
    })));
}

void AppCoordinator::writeForceShortcut(std::int64_t keyCode, std::int64_t modifiers)
{
    // The modifier mask keeps its low 32 bits, zero-extended.
    const auto mods = static_cast<std::uint64_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(modifiers)));
    m_input->setForceShortcut(InputController::ForceShortcut{keyCode, mods});
}

void AppCoordinator::handleContext(TypingContext context, const AXElement& element)
{
    m_pipeline->handleContext(std::move(context), element);
}

void AppCoordinator::handleAction(InputAction action)
{
    m_keyActions->handleAction(action);
}

void AppCoordinator::dismissGhost(bool armToggle)
{
    m_keyActions->dismissGhost(armToggle);
}

void AppCoordinator::forcePredict()
{
    m_keyActions->forcePredict();
}

void AppCoordinator::paint(const std::string& text, const TypingContext& context, const AXElement& element,
                           bool freshWebRect)
{
    m_painter->paint(text, context, element, freshWebRect);
}

} // namespace veln
