#include "context/ActivitySource.h"

#include "base/DebugLog.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "capture/AXScreenReader.h"
#include "capture/SensitiveContent.h"
#include "context/BehaviorStore.h"
#include "context/BrowserContextReader.h"
#include "context/ContextSources.h"
#include "context/ContextStore.h"
#include "context/DocumentContextService.h"
#include "context/WindowContext.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "state/SettingsStore.h"

#include <chrono>

namespace veln {

namespace {

constexpr std::size_t kCopyQuoteChars = 120;

using Kind = BehaviorEvent::Kind;

} // namespace

ActivitySource::ActivitySource(const ContextReaderServices& services, DocumentContextService& documents)
    : m_services(services)
    , m_documents(documents)
    , m_browserWorker(std::make_unique<SerialExecutor>("app.tarno.browser", SerialExecutor::OnDestroy::drop))
{
}

ActivitySource::~ActivitySource() = default;

std::size_t ActivitySource::documentExcerptChars(ModelChoice tier)
{
    switch (tier) {
    case ModelChoice::zuvo: return 100;
    case ModelChoice::varo: return 146;
    case ModelChoice::drume: return 213;
    }
    return 146;
}

void ActivitySource::switched(bool on)
{
    if (!on)
        forget();
}

void ActivitySource::forget()
{
    if (!m_services.state.screenLineFromCapture)
        m_services.store.clearScreen();
    m_lastBrowserKey.reset();
    m_services.behavior.forget(ContextSources::removedBy(ContextSwitch::activity));
}

void ActivitySource::activityChanged(const std::string& bundleID, const Activity& activity)
{
    const bool on = m_services.settings.useActivityContext();
    if (on) {
        m_services.behavior.log(Kind::appFocus, bundleID, activity.description);
        noteIntent(bundleID, activity);
    }
    m_lastBrowserKey.reset();
    if (activity.kind == ActivityKind::browser && BrowserContextReader::target(bundleID)) {
        m_lastBrowserBundle = bundleID;
    } else if (m_lastBrowserBundle && on) {
        // The page the user just left stays known.
        refreshBrowser(*m_lastBrowserBundle, true);
    }
}

void ActivitySource::noteIntent(const std::string& bundleID, const Activity& activity)
{
    const auto& copy = m_services.state.lastCopy;
    const bool usable = copy && copy->app != bundleID && activity.kind != ActivityKind::codeEditor
                        && activity.kind != ActivityKind::terminal
                        && std::chrono::duration<double>(m_services.loop.clock().wallNow() - copy->at).count()
                               < copyIntentWindowSeconds;
    if (!usable)
        return;
    std::string source = "another app";
    if (auto platform = Platform::installed(); platform && platform->workspace) {
        for (const auto& app : platform->workspace->runningApplications()) {
            if (app.bundleIdentifier == copy->app) {
                source = app.localizedName;
                break;
            }
        }
    }
    m_services.behavior.log(Kind::intent, copy->app,
                            "About to reference what was just copied from " + source + ": \""
                                + text::graphemePrefix(copy->text, kCopyQuoteChars) + "\"");
    m_services.state.lastCopy.reset();
}

void ActivitySource::tick(const ContextTick& tick)
{
    captureDocument();
    if (!m_services.settings.useActivityContext())
        return;
    const std::string& bundle = tick.bundle;
    if (tick.activity.kind == ActivityKind::browser && BrowserContextReader::target(bundle)) {
        const auto page = tick.front ? AXScreenReader::focusedPage(tick.front->pid) : std::nullopt;
        if (page && !page->url.empty() && !SensitiveContent::isSensitiveURL(page->url))
            commitBrowserLine(BrowserContextReader::contextLine(page->title, page->url), bundle);
        else if (BrowserContextReader::scriptRouteAvailable(*BrowserContextReader::target(bundle)))
            refreshBrowser(bundle, tick.force);
        else
            applyBrowserLine(bundle, tick.force, std::string()); // the tree was the only route
    } else {
        for (const auto& visible : WindowContext::visibleBrowserBundles()) {
            if (visible != bundle)
                refreshBrowser(visible, true);
        }
    }
}

void ActivitySource::refreshBrowser(const std::string& bundle, bool force)
{
    const auto target = BrowserContextReader::target(bundle);
    if (target && !BrowserContextReader::scriptRouteAvailable(*target)) {
        // No script reaches this browser here: its page is read from the accessibility tree, on main.
        applyBrowserLine(bundle, force, pageLineThroughAccessibility(bundle));
        return;
    }
    // A query for this browser is already on its way; its answer serves this request too.
    if (!m_browserQueries.insert(bundle).second)
        return;
    auto reply = m_alive.guard([this, bundle, force](const std::string& line) {
        m_browserQueries.erase(bundle);
        applyBrowserLine(bundle, force, line);
    });
    m_browserWorker->submit([bundle, reply, main = m_services.loop.poster()]() mutable {
        const auto tab = BrowserContextReader::frontTab(bundle);
        std::string line = tab ? BrowserContextReader::contextLine(tab->title, tab->url) : std::string();
        main.post([reply, line = std::move(line)]() mutable { reply(line); });
    });
}

void ActivitySource::applyBrowserLine(const std::string& bundle, bool force, const std::string& line)
{
    if (!force && WindowContext::frontmostBundle() != bundle)
        return;
    if (!line.empty()) {
        commitBrowserLine(line, bundle);
    } else if (m_lastBrowserKey) {
        m_services.store.clearScreen();
        m_lastBrowserKey.reset();
    }
}

std::string ActivitySource::pageLineThroughAccessibility(const std::string& bundle)
{
    auto platform = Platform::installed();
    if (!platform || !platform->workspace)
        return {};
    std::optional<std::int32_t> pid;
    if (auto front = platform->workspace->frontmostApplication(); front && front->bundleIdentifier == bundle)
        pid = front->pid;
    for (const auto& app : platform->workspace->runningApplications()) {
        if (pid)
            break;
        if (app.bundleIdentifier == bundle)
            pid = app.pid;
    }
    if (!pid)
        return {};
    // A browser behind the application in front is asked at every tick of the screen context: its
    // page is walked to again only once its window shows another title.
    const std::string title = AXScreenReader::focusedWindowTitle(*pid).value_or("");
    if (auto known = m_pagesRead.find(bundle);
        known != m_pagesRead.end() && known->second.pid == *pid && !title.empty() && known->second.title == title)
        return known->second.line;
    m_pagesRead.erase(bundle);
    const auto page = AXScreenReader::focusedPage(*pid);
    if (!page || page->url.empty() || SensitiveContent::isSensitiveURL(page->url))
        return {};
    std::string line = BrowserContextReader::contextLine(page->title, page->url);
    if (!title.empty())
        m_pagesRead[bundle] = PageRead{*pid, title, line};
    return line;
}

void ActivitySource::commitBrowserLine(const std::string& line, const std::string& bundle)
{
    // A page read that arrives after the switch went off is not kept anywhere.
    if (line.empty() || m_lastBrowserKey == line || !m_services.settings.useActivityContext())
        return;
    m_lastBrowserKey = line;
    m_services.state.screenLineFromCapture = false;
    m_services.store.setScreen(line);
    m_services.behavior.log(Kind::browserView, bundle, line);
    logLine("browser context: " + line);
}

void ActivitySource::captureDocument()
{
    if (!m_services.settings.useActivityContext())
        return;
    const auto snapshot = m_documents.snapshotOfFocusedDocument();
    if (!snapshot || snapshot->sensitive)
        return;
    std::string name = snapshot->title;
    if (name.empty())
        name = snapshot->url.filename().string();
    const std::string excerpt =
        text::trimmed(text::graphemePrefix(snapshot->summary, documentExcerptChars(m_services.settings.model())));
    const std::string line = excerpt.empty() ? "Working on the file \"" + name + "\""
                                             : "Working on \"" + name + "\": " + excerpt;
    m_services.behavior.log(Kind::docContext, name, line);
}

} // namespace veln
