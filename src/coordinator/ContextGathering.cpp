#include "coordinator/ContextGathering.h"

#include "base/DebugLog.h"
#include "base/Text.h"
#include "capture/AXContentReader.h"
#include "capture/AXScreenReader.h"
#include "capture/ActivityContext.h"
#include "capture/SensitiveContent.h"
#include "context/BehaviorStore.h"
#include "context/BrowserContextReader.h"
#include "context/ClipboardWatcher.h"
#include "context/ContextStore.h"
#include "context/DocumentContextService.h"
#include "context/ScreenContextReader.h"
#include "context/WindowContext.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"
#include "platform/Workspace.h"
#include "prediction/PredictionEngine.h"
#include "state/SettingsStore.h"

#include <algorithm>
#include <functional>

namespace veln {

namespace {

constexpr std::string_view kOwnBundleID = "app.tarno.Tarno";
constexpr std::size_t kSummaryFallbackChars = 280;
constexpr std::size_t kSummaryKeyChars = 160;
constexpr std::size_t kCopyQuoteChars = 120;
constexpr std::size_t kContentLogChars = 60;
constexpr std::size_t kMinDraftChars = 8;

using Kind = BehaviorEvent::Kind;

// Browsers, mail, notes, documents and spreadsheets show text worth reading; the other kinds
// (code, chat, terminals, design tools) do not, or must not be read.
bool isScreenTextKind(ActivityKind kind)
{
    switch (kind) {
    case ActivityKind::browser:
    case ActivityKind::mail:
    case ActivityKind::notes:
    case ActivityKind::document:
    case ActivityKind::spreadsheet:
        return true;
    default:
        return false;
    }
}

std::string trimmed(std::string_view s)
{
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t i = begin;
        if (!text::isWhitespace(text::nextCodePoint(s, i)))
            break;
        begin = i;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        std::size_t i = start;
        if (!text::isWhitespace(text::nextCodePoint(s, i)))
            break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

// Lower case, runs of letters and digits joined by single blanks.
std::string normalisedWords(std::string_view s)
{
    const std::string lower = text::lowercased(s);
    std::string out;
    bool inWord = false;
    std::size_t i = 0;
    while (i < lower.size()) {
        const std::size_t start = i;
        const char32_t cp = text::nextCodePoint(lower, i);
        if (text::isLetter(cp) || text::isNumber(cp)) {
            if (!inWord && !out.empty())
                out.push_back(' ');
            out.append(lower, start, i - start);
            inWord = true;
        } else {
            inWord = false;
        }
    }
    return out;
}

std::optional<RunningApplication> frontmostApplication()
{
    auto platform = Platform::installed();
    if (!platform || !platform->workspace)
        return std::nullopt;
    return platform->workspace->frontmostApplication();
}

} // namespace

ContextGathering::ContextGathering(PredictionEngine& engine, std::function<std::optional<TypingContext>()> latestContext)
    : m_clipboard(std::make_unique<ClipboardWatcher>())
    , m_screenReader(std::make_unique<ScreenContextReader>())
    , m_engine(engine)
    , m_latestContext(std::move(latestContext))
    , m_browserWorker(std::make_unique<SerialExecutor>("app.tarno.browser", SerialExecutor::OnDestroy::drop))
{
    // The recent context cleared by the user takes the last copy with it: no later intent event
    // may quote it.
    m_recentContext = ContextStore::shared().items.subscribe(m_alive.guard([this](const std::vector<ContextItem>& items) {
        const bool copies = std::any_of(items.begin(), items.end(),
                                        [](const ContextItem& item) { return item.kind == SnippetKind::clipboard; });
        if (!copies)
            m_lastCopy.reset();
    }));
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

std::size_t ContextGathering::documentExcerptChars(ModelChoice tier)
{
    switch (tier) {
    case ModelChoice::zuvo: return 100;
    case ModelChoice::varo: return 146;
    case ModelChoice::drume: return 213;
    }
    return 146;
}

std::string ContextGathering::frontmostBundle()
{
    auto app = frontmostApplication();
    return app && app->bundleIdentifier ? *app->bundleIdentifier : std::string();
}

void ContextGathering::updateActivity(const std::string& bundleID)
{
    VELN_ASSERT_MAIN();
    std::optional<std::string> appName;
    if (auto front = frontmostApplication()) {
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
    m_engine.setActivity(trimmed(activity.description));

    auto& settings = SettingsStore::shared();
    if (settings.useActivityContext()) {
        BehaviorStore::shared().log(Kind::appFocus, bundleID, activity.description);
        const bool usable = m_lastCopy && m_lastCopy->app != bundleID
                            && activity.kind != ActivityKind::codeEditor && activity.kind != ActivityKind::terminal
                            && std::chrono::duration<double>(MainLoop::main().clock().wallNow() - m_lastCopy->at).count()
                                   < copyIntentWindowSeconds;
        if (usable) {
            std::string source = "another app";
            if (auto platform = Platform::installed(); platform && platform->workspace) {
                for (const auto& app : platform->workspace->runningApplications()) {
                    if (app.bundleIdentifier == m_lastCopy->app) {
                        source = app.localizedName;
                        break;
                    }
                }
            }
            BehaviorStore::shared().log(Kind::intent, m_lastCopy->app,
                                        "About to reference what was just copied from " + source + ": \""
                                            + text::graphemePrefix(m_lastCopy->text, kCopyQuoteChars) + "\"");
            m_lastCopy.reset();
        }
    }
    const bool screenText = isScreenTextKind(activity.kind);
    logLine("activity: " + activity.description + " [" + std::string(toString(activity.kind))
            + ", ocr=" + (screenText ? "true" : "false") + "]");
    m_lastBrowserKey.reset();
    m_lastSummaryKey.reset();
    if (activity.kind == ActivityKind::browser && BrowserContextReader::target(bundleID)) {
        m_lastBrowserBundle = bundleID;
    } else if (m_lastBrowserBundle && settings.useActivityContext()) {
        // The page the user just left stays known.
        refreshBrowserContext(*m_lastBrowserBundle, true);
    }
    if (!screenText)
        ContextStore::shared().clearScreen();
    captureScreenContext(false);
}

bool ContextGathering::atSentenceBoundary(std::string_view leftText)
{
    // Walk back over the trailing white space, noting a line break in it.
    std::size_t end = leftText.size();
    bool sawWhitespace = false;
    bool sawLineBreak = false;
    while (end > 0) {
        std::size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(leftText[start]) & 0xC0) == 0x80)
            --start;
        std::size_t i = start;
        const char32_t cp = text::nextCodePoint(leftText, i);
        if (!text::isWhitespace(cp))
            break;
        sawWhitespace = true;
        sawLineBreak = sawLineBreak || cp == U'\n';
        end = start;
    }
    if (end == 0 || sawLineBreak)
        return true;
    const char last = leftText[end - 1];
    return sawWhitespace && (last == '.' || last == '!' || last == '?');
}

void ContextGathering::refreshOnSentenceBoundary(const TypingContext& context)
{
    if (atSentenceBoundary(context.leftText)) {
        // Entering a boundary reads the selection afresh.
        if (!m_wasAtSentenceBoundary)
            m_lastContentKey.reset();
        m_wasAtSentenceBoundary = true;
    } else {
        m_wasAtSentenceBoundary = false;
    }
}

void ContextGathering::extractContent(const TypingContext& context, const AXElement& element)
{
    auto& store = ContextStore::shared();
    if (!SettingsStore::shared().useScreenContext()) {
        if (m_lastContentKey) {
            store.clearContent();
            m_lastContentKey.reset();
        }
        return;
    }
    const auto extract = AXContentReader::extract(element, context.appBundleID, ActivityKind::other, context.leftText);
    if (!extract) {
        if (m_lastContentKey) {
            m_lastContentKey.reset();
            store.clearContent();
        }
        return;
    }
    if (m_lastContentKey == extract->key)
        return;
    m_lastContentKey = extract->key;
    store.setContent(extract->text);
    BehaviorStore::shared().log(Kind::docContext, context.appBundleID, extract->text);
    logLine("content: " + text::graphemePrefix(extract->text, kContentLogChars));
}

void ContextGathering::startScreenContext()
{
    VELN_ASSERT_MAIN();
    if (m_screenTimer)
        return;
    auto platform = Platform::installed();
    if (platform && platform->workspace) {
        m_appActivation = platform->workspace->onDidActivateApplication(
            [main = MainLoop::main().poster(), capture = m_alive.guard([this] { captureScreenContext(false); })](
                const RunningApplication&) { main.post(capture); });
    }
    // The interval is fixed now; a later change of tier does not change it.
    m_screenTimer = MainLoop::main().startTimer(screenInterval(SettingsStore::shared().model()),
                                                m_alive.guard([this] { captureScreenContext(false); }),
                                                TimerRepeat::repeating);
    captureScreenContext(false);
}

void ContextGathering::startClipboard()
{
    m_clipboard->onCopy = m_alive.guard([this](const std::string& text, const std::string& app) { noteCopy(text, app); });
    if (SettingsStore::shared().useClipboardContext())
        m_clipboard->start();
}

void ContextGathering::switchSource(ContextSwitch which, bool on)
{
    switch (which) {
    case ContextSwitch::clipboard:
        if (on) {
            m_clipboard->start();
            return;
        }
        m_clipboard->stop();
        forgetCopies();
        return;
    case ContextSwitch::screen:
        if (on) {
            if (auto capture = Platform::current().screenCapture)
                capture->requestAccess();
        } else {
            forgetScreen();
        }
        // Observers run before the store holds the new value: this capture still follows the
        // previous one, and the timer's next tick the new one.
        captureScreenContext(false);
        return;
    case ContextSwitch::activity:
        if (!on)
            forgetActivity();
        return;
    }
}

void ContextGathering::noteCopy(const std::string& text, const std::string& app)
{
    m_lastCopy = Copy{text, app, MainLoop::main().clock().wallNow()};
}

void ContextGathering::forgetCopies()
{
    m_lastCopy.reset();
    ContextStore::shared().clearClipboard();
    BehaviorStore::shared().forget(ContextSources::removedBy(ContextSwitch::clipboard));
}

void ContextGathering::forgetScreen()
{
    auto& store = ContextStore::shared();
    if (m_screenLineFromCapture)
        store.clearScreen();
    store.clearContent();
    m_lastSummaryKey.reset();
    m_lastContentKey.reset();
    BehaviorStore::shared().forget(ContextSources::removedBy(ContextSwitch::screen));
}

void ContextGathering::forgetActivity()
{
    if (!m_screenLineFromCapture)
        ContextStore::shared().clearScreen();
    m_lastBrowserKey.reset();
    BehaviorStore::shared().forget(ContextSources::removedBy(ContextSwitch::activity));
}

void ContextGathering::captureScreenContext(bool force)
{
    VELN_ASSERT_MAIN();
    const auto front = frontmostApplication();
    const std::string bundle = front && front->bundleIdentifier ? *front->bundleIdentifier : std::string();
    if ((bundle == kOwnBundleID && !force) || SensitiveContent::isSensitiveApp(bundle))
        return;
    captureDocumentContext();
    const std::optional<std::string> name = front ? std::optional<std::string>(front->localizedName) : std::nullopt;
    const Activity activity = ActivityContext::describe(bundle, name);
    auto& settings = SettingsStore::shared();

    if (settings.useActivityContext()) {
        if (activity.kind == ActivityKind::browser && BrowserContextReader::target(bundle)) {
            const auto page = front ? AXScreenReader::focusedPage(front->pid) : std::nullopt;
            if (page && !page->url.empty() && !SensitiveContent::isSensitiveURL(page->url))
                commitBrowserLine(BrowserContextReader::contextLine(page->title, page->url), bundle);
            else if (BrowserContextReader::scriptRouteAvailable(*BrowserContextReader::target(bundle)))
                refreshBrowserContext(bundle, force);
            else
                applyBrowserLine(bundle, force, std::string()); // the tree was the only route
        } else {
            for (const auto& visible : WindowContext::visibleBrowserBundles()) {
                if (visible != bundle)
                    refreshBrowserContext(visible, true);
            }
        }
    }

    if (!settings.useScreenContext() || m_screenCaptureInFlight)
        return;
    if (!force && !isScreenTextKind(activity.kind)) {
        ContextStore::shared().clearScreen();
        m_lastSummaryKey.reset();
        return;
    }
    m_screenCaptureInFlight = true;
    std::optional<std::int32_t> pid;
    if (front)
        pid = front->pid;
    MainLoop::main().post(m_alive.guard([this, pid, bundle, force] { screenCaptureTask(pid, bundle, force); }));
}

void ContextGathering::screenCaptureTask(std::optional<std::int32_t> pid, std::string bundle, bool force)
{
    // Switched off since the capture was asked for.
    if (!SettingsStore::shared().useScreenContext()) {
        m_screenCaptureInFlight = false;
        return;
    }
    if (pid) {
        if (auto visible = AXScreenReader::visibleText(*pid); visible && text::graphemeCount(*visible) >= minAXScreenChars) {
            std::string draft;
            if (auto context = m_latestContext())
                draft = context->leftText + " " + context->rightText;
            const std::string screen = strippingDraft(*visible, draft);
            logLine("screen context via AX tree (" + std::to_string(text::graphemeCount(screen))
                    + " chars, draft excluded)");
            pushScreenSummary(screen, bundle, force);
            m_screenCaptureInFlight = false;
            return;
        }
    }
    m_screenReader->captureAndOCR(m_alive.guard([this, bundle, force](std::optional<std::string> text) {
        if (!text) {
            logLine("screen OCR: nothing captured (permission / no eligible window?)");
        } else if (!force && frontmostBundle() != bundle) {
            logLine("screen OCR: dropped stale capture (app changed mid-OCR)");
        } else {
            pushScreenSummary(*text, bundle, force);
        }
        m_screenCaptureInFlight = false;
    }));
}

void ContextGathering::pushScreenSummary(const std::string& rawText, const std::string& bundle, bool force)
{
    const std::string screen = trimmed(rawText);
    auto& store = ContextStore::shared();
    if (text::graphemeCount(screen) < minScreenChars || SensitiveContent::isSensitiveText(screen)) {
        store.clearScreen();
        m_lastSummaryKey.reset();
        return;
    }
    const std::string key = bundle + ":" + std::to_string(text::graphemeCount(screen)) + ":"
                            + std::to_string(std::hash<std::string>{}(text::graphemePrefix(screen, kSummaryKeyChars)));
    if (m_lastSummaryKey == key)
        return; // the same screen is not summarised twice, also not when forced
    m_lastSummaryKey = key;
    m_engine.summarize(screen, m_alive.guard([this, screen, bundle, force](Completion<std::string>::Outcome outcome) {
        // A summary that arrives after the switch went off is not kept anywhere.
        if ((!force && frontmostBundle() != bundle) || !SettingsStore::shared().useScreenContext())
            return;
        m_screenLineFromCapture = true;
        const std::string summary = outcome.ok() ? outcome.value() : std::string();
        auto& contextStore = ContextStore::shared();
        if (summary.empty()) {
            contextStore.setScreen(text::graphemePrefix(screen, kSummaryFallbackChars));
            return;
        }
        const std::string line = "The user is " + summary;
        contextStore.setScreen(line);
        BehaviorStore::shared().log(Kind::screen, bundle, line);
        logLine("screen summary: " + summary);
    }));
}

void ContextGathering::refreshBrowserContext(const std::string& bundle, bool force)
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
    m_browserWorker->submit([bundle, reply, main = MainLoop::main().poster()]() mutable {
        const auto tab = BrowserContextReader::frontTab(bundle);
        std::string line = tab ? BrowserContextReader::contextLine(tab->title, tab->url) : std::string();
        main.post([reply, line = std::move(line)]() mutable { reply(line); });
    });
}

void ContextGathering::applyBrowserLine(const std::string& bundle, bool force, const std::string& line)
{
    if (!force && frontmostBundle() != bundle)
        return;
    if (!line.empty()) {
        commitBrowserLine(line, bundle);
    } else if (m_lastBrowserKey) {
        ContextStore::shared().clearScreen();
        m_lastBrowserKey.reset();
    }
}

std::string ContextGathering::pageLineThroughAccessibility(const std::string& bundle)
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

void ContextGathering::commitBrowserLine(const std::string& line, const std::string& bundle)
{
    // A page read that arrives after the switch went off is not kept anywhere.
    if (line.empty() || m_lastBrowserKey == line || !SettingsStore::shared().useActivityContext())
        return;
    m_lastBrowserKey = line;
    m_screenLineFromCapture = false;
    ContextStore::shared().setScreen(line);
    BehaviorStore::shared().log(Kind::browserView, bundle, line);
    logLine("browser context: " + line);
}

void ContextGathering::captureDocumentContext()
{
    if (!SettingsStore::shared().useActivityContext())
        return;
    const auto snapshot = DocumentContextService::shared().snapshotOfFocusedDocument();
    if (!snapshot || snapshot->sensitive)
        return;
    std::string name = snapshot->title;
    if (name.empty())
        name = snapshot->url.filename().string();
    const std::string excerpt =
        trimmed(text::graphemePrefix(snapshot->summary, documentExcerptChars(SettingsStore::shared().model())));
    const std::string line = excerpt.empty() ? "Working on the file \"" + name + "\""
                                             : "Working on \"" + name + "\": " + excerpt;
    BehaviorStore::shared().log(Kind::docContext, name, line);
}

std::string ContextGathering::strippingDraft(std::string_view text, std::string_view draft)
{
    if (text::graphemeCount(draft) < kMinDraftChars)
        return std::string(text);
    const std::string normalisedDraft = normalisedWords(draft);
    std::string out;
    bool first = true;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const std::string normalised = normalisedWords(line);
        const bool repeatsDraft = text::graphemeCount(normalised) >= kMinDraftChars
                                  && normalisedDraft.find(normalised) != std::string::npos;
        if (!repeatsDraft) {
            if (!first)
                out.push_back('\n');
            out.append(line);
            first = false;
        }
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return out;
}

} // namespace veln
