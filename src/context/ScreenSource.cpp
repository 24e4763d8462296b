#include "context/ScreenSource.h"

#include "base/DebugLog.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "capture/AXContentReader.h"
#include "capture/AXScreenReader.h"
#include "capture/SensitiveContent.h"
#include "context/BehaviorStore.h"
#include "context/ContextSources.h"
#include "context/ContextStore.h"
#include "context/WindowContext.h"
#include "platform/Platform.h"
#include "platform/ScreenCapture.h"
#include "state/SettingsStore.h"

#include <functional>

namespace veln {

namespace {

constexpr std::size_t kSummaryFallbackChars = 280;
constexpr std::size_t kSummaryKeyChars = 160;
constexpr std::size_t kContentLogChars = 60;
constexpr std::size_t kMinDraftChars = 8;

using Kind = BehaviorEvent::Kind;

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

} // namespace

ScreenSource::ScreenSource(const ContextReaderServices& services)
    : m_services(services)
    , m_reader([&settings = services.settings] { return settings.model(); })
{
}

bool ScreenSource::showsScreenText(ActivityKind kind)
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

void ScreenSource::switched(bool on)
{
    if (on) {
        if (auto capture = Platform::current().screenCapture)
            capture->requestAccess();
    } else {
        forget();
    }
    // Observers run before the store holds the new value: this capture still follows the
    // previous one, and the timer's next tick the new one.
    m_services.tickNow(false);
}

void ScreenSource::forget()
{
    if (m_services.state.screenLineFromCapture)
        m_services.store.clearScreen();
    m_services.store.clearContent();
    m_lastSummaryKey.reset();
    m_lastContentKey.reset();
    m_services.behavior.forget(ContextSources::removedBy(ContextSwitch::screen));
}

void ScreenSource::activityChanged(const std::string& /*bundleID*/, const Activity& activity)
{
    m_lastSummaryKey.reset();
    if (!showsScreenText(activity.kind))
        m_services.store.clearScreen();
}

bool ScreenSource::atSentenceBoundary(std::string_view leftText)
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

void ScreenSource::reading(const TypingContext& context, const AXElement& element)
{
    refreshOnSentenceBoundary(context);
    extractContent(context, element);
}

void ScreenSource::refreshOnSentenceBoundary(const TypingContext& context)
{
    if (atSentenceBoundary(context.leftText)) {
        if (!m_wasAtSentenceBoundary)
            m_lastContentKey.reset();
        m_wasAtSentenceBoundary = true;
    } else {
        m_wasAtSentenceBoundary = false;
    }
}

void ScreenSource::extractContent(const TypingContext& context, const AXElement& element)
{
    auto& store = m_services.store;
    if (!m_services.settings.useScreenContext()) {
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
    m_services.behavior.log(Kind::docContext, context.appBundleID, extract->text);
    logLine("content: " + text::graphemePrefix(extract->text, kContentLogChars));
}

void ScreenSource::tick(const ContextTick& tick)
{
    if (!m_services.settings.useScreenContext() || m_captureInFlight)
        return;
    if (!tick.force && !showsScreenText(tick.activity.kind)) {
        m_services.store.clearScreen();
        m_lastSummaryKey.reset();
        return;
    }
    m_captureInFlight = true;
    std::optional<std::int32_t> pid;
    if (tick.front)
        pid = tick.front->pid;
    m_services.loop.post(m_alive.guard([this, pid, bundle = tick.bundle, force = tick.force] {
        captureTask(pid, bundle, force);
    }));
}

void ScreenSource::captureTask(std::optional<std::int32_t> pid, std::string bundle, bool force)
{
    // Switched off since the capture was asked for.
    if (!m_services.settings.useScreenContext()) {
        m_captureInFlight = false;
        return;
    }
    if (pid) {
        if (auto visible = AXScreenReader::visibleText(*pid); visible && text::graphemeCount(*visible) >= minAXScreenChars) {
            std::string draft;
            if (auto context = m_services.latestContext())
                draft = context->leftText + " " + context->rightText;
            const std::string screen = strippingDraft(*visible, draft);
            logLine("screen context via AX tree (" + std::to_string(text::graphemeCount(screen))
                    + " chars, draft excluded)");
            pushSummary(screen, bundle, force);
            m_captureInFlight = false;
            return;
        }
    }
    m_reader.captureAndOCR(m_alive.guard([this, bundle, force](std::optional<std::string> text) {
        if (!text) {
            logLine("screen OCR: nothing captured (permission / no eligible window?)");
        } else if (!force && WindowContext::frontmostBundle() != bundle) {
            logLine("screen OCR: dropped stale capture (app changed mid-OCR)");
        } else {
            pushSummary(*text, bundle, force);
        }
        m_captureInFlight = false;
    }));
}

void ScreenSource::pushSummary(const std::string& rawText, const std::string& bundle, bool force)
{
    const std::string screen = text::trimmed(rawText);
    auto& store = m_services.store;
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
    m_services.summarize(screen, m_alive.guard([this, screen, bundle, force](Completion<std::string>::Outcome outcome) {
        // A summary that arrives after the switch went off is not kept anywhere.
        if ((!force && WindowContext::frontmostBundle() != bundle) || !m_services.settings.useScreenContext())
            return;
        m_services.state.screenLineFromCapture = true;
        const std::string summary = outcome.ok() ? outcome.value() : std::string();
        if (summary.empty()) {
            m_services.store.setScreen(text::graphemePrefix(screen, kSummaryFallbackChars));
            return;
        }
        const std::string line = "The user is " + summary;
        m_services.store.setScreen(line);
        m_services.behavior.log(Kind::screen, bundle, line);
        logLine("screen summary: " + summary);
    }));
}

std::string ScreenSource::strippingDraft(std::string_view text, std::string_view draft)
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
