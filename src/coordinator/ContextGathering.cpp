#include "coordinator/ContextGathering.h"

#include "base/DebugLog.h"
#include "base/Text.h"
#include "capture/ActivityContext.h"
#include "capture/SensitiveContent.h"
#include "context/ScreenSource.h"
#include "context/WindowContext.h"
#include "coordinator/CoordinatorServices.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "prediction/PredictionEngine.h"
#include "state/SettingsStore.h"

namespace veln {

namespace {

constexpr std::string_view kOwnBundleID = "app.tarno.Tarno";

} // namespace

ContextGathering::ContextGathering(const CoordinatorServices& services, PredictionEngine& engine,
                                   std::function<std::optional<TypingContext>()> latestContext)
    : m_loop(services.loop)
    , m_settings(services.settings)
    , m_engine(engine)
{
    const ContextReaderServices readerServices{
        .loop = services.loop,
        .settings = services.settings,
        .store = services.context,
        .behavior = services.behavior,
        .state = m_state,
        .summarize = [&engine](std::string text,
                               Completion<std::string>::Handler done) { engine.summarize(std::move(text), std::move(done)); },
        .latestContext = std::move(latestContext),
        .tickNow = m_alive.guard([this](bool force) { captureScreenContext(force); }),
    };
    for (const ContextSources::Switch& source : ContextSources::switches())
        m_readers.push_back(source.makeReader(readerServices));
}

ContextGathering::~ContextGathering() = default;

Millis ContextGathering::screenInterval(ModelChoice tier)
{
    switch (tier) {
    case ModelChoice::zuvo: return Millis(4000);
    case ModelChoice::varo: return Millis(2500);
    case ModelChoice::drume: return Millis(2000);
    }
    return Millis(2500);
}

void ContextGathering::updateActivity(const std::string& bundleID)
{
    VELN_ASSERT_MAIN();
    std::optional<std::string> appName;
    if (auto front = WindowContext::frontmostApplication()) {
        appName = front->localizedName;
    } else if (auto platform = Platform::installed(); platform && platform->workspace) {
        for (const auto& app : platform->workspace->runningApplications()) {
            if (app.bundleIdentifier == bundleID) {
                appName = app.localizedName;
                break;
            }
        }
    }
    Activity activity = ActivityContext::describe(bundleID, appName);
    if (m_currentActivity == activity)
        return; // typing on in the same application
    m_currentActivity = activity;
    m_engine.setActivity(text::trimmed(activity.description));

    logLine("activity: " + activity.description + " [" + std::string(toString(activity.kind))
            + ", ocr=" + (ScreenSource::showsScreenText(activity.kind) ? "true" : "false") + "]");
    for (const auto& reader : m_readers)
        reader->activityChanged(bundleID, activity);
    captureScreenContext(false);
}

void ContextGathering::read(const TypingContext& context, const AXElement& element)
{
    for (const auto& reader : m_readers)
        reader->reading(context, element);
}

void ContextGathering::startReaders()
{
    std::size_t i = 0;
    for (const ContextSources::Switch& source : ContextSources::switches())
        m_readers[i++]->start(source.setting(m_settings).get());
}

void ContextGathering::startScreenContext()
{
    VELN_ASSERT_MAIN();
    if (m_screenTimer)
        return;
    auto platform = Platform::installed();
    if (platform && platform->workspace) {
        m_appActivation = platform->workspace->onDidActivateApplication(
            [main = m_loop.poster(), capture = m_alive.guard([this] { captureScreenContext(false); })](
                const RunningApplication&) { main.post(capture); });
    }
    // The interval is fixed now; a later change of tier does not change it.
    m_screenTimer = m_loop.startTimer(screenInterval(m_settings.model()),
                                      m_alive.guard([this] { captureScreenContext(false); }), TimerRepeat::repeating);
    captureScreenContext(false);
}

void ContextGathering::switchSource(ContextSwitch which, bool on)
{
    m_readers[static_cast<std::size_t>(which)]->switched(on);
}

void ContextGathering::noteCopy(const std::string& text, const std::string& app)
{
    m_state.lastCopy = Copy{text, app, m_loop.clock().wallNow()};
}

void ContextGathering::captureScreenContext(bool force)
{
    VELN_ASSERT_MAIN();
    ContextTick tick;
    tick.front = WindowContext::frontmostApplication();
    tick.force = force;
    if (tick.front && tick.front->bundleIdentifier)
        tick.bundle = *tick.front->bundleIdentifier;
    if ((tick.bundle == kOwnBundleID && !force) || SensitiveContent::isSensitiveApp(tick.bundle))
        return;
    const std::optional<std::string> name =
        tick.front ? std::optional<std::string>(tick.front->localizedName) : std::nullopt;
    tick.activity = ActivityContext::describe(tick.bundle, name);
    for (const auto& reader : m_readers)
        reader->tick(tick);
}

} // namespace veln
