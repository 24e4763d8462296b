#include "capture/FocusMonitor.h"

#include "base/DebugLog.h"
#include "base/Text.h"
#include "base/Utf16Length.h"
#include "capture/AXProcessActivator.h"
#include "capture/AXTextReader.h"
#include "capture/WebTextReader.h"
#include "platform/Platform.h"

#include <algorithm>
#include <utility>

namespace veln {

namespace {
constexpr double messagingTimeout = 0.5;
constexpr Millis webAXThrottle{1000};
constexpr Millis webAXRetryDelay{400};
constexpr std::int64_t nativeRightTextUnits = 80;

Accessibility& ax() { return *Platform::current().accessibility; }
} // namespace

std::shared_ptr<FocusMonitor> FocusMonitor::create(BrowserTest isBrowser)
{
    return std::shared_ptr<FocusMonitor>(new FocusMonitor(std::move(isBrowser)));
}

void FocusMonitor::start()
{
    VELN_ASSERT_MAIN();
    attachToFrontmostApp();
    m_activation = Platform::current().workspace->onDidActivateApplication(
        m_alive.guard([this](const RunningApplication&) { appActivated(); }));
}

void FocusMonitor::appActivated()
{
    attachToFrontmostApp();
}

void FocusMonitor::attachToFrontmostApp()
{
    auto app = Platform::current().workspace->frontmostApplication();
    if (!app)
        return;
    if (app->bundleIdentifier.value_or("") != ownBundleID)
        frontApp = *app;
    AXProcessActivator::activateIfNeeded(app->pid);
    if (app->bundleIdentifier && m_isBrowser && m_isBrowser(*app->bundleIdentifier))
        enableWebAccessibility(app->pid);
    if (m_observedPID == app->pid)
        return;

    teardownObserver();
    settle(app->pid);
}

bool FocusMonitor::observe(std::int32_t pid)
{
    // The element is not used: every reading starts again from the system-wide focused element.
    // Notifications that arrive together (a key's text and caret changes) make one reading; one
    // of them telling that the focus moved makes it a settling one.
    auto observer = ax().createObserver(
        pid, [main = MainLoop::main().poster(), queue = m_alive.guard([this](bool focusMoved) {
                  m_focusMoved = m_focusMoved || focusMoved;
                  if (m_readQueued)
                      return;
                  m_readQueued = true;
                  MainLoop::main().post(m_alive.guard([this] {
                      m_readQueued = false;
                      const bool moved = std::exchange(m_focusMoved, false);
                      if (moved && m_observedPID)
                          settle(*m_observedPID);
                      else
                          emitCurrent();
                  }));
              })](const AXElement&, const std::string& notification) {
            main.post([queue, moved = notification == "AXFocusedUIElementChanged"]() mutable { queue(moved); });
        });
    if (!observer)
        return false;
    observer->addNotification(ax().application(pid), "AXFocusedUIElementChanged");
    // Some applications (browsers above all) hand their text to the accessibility bus some time
    // after the key, often after the re-read that follows each typed key: their text and caret
    // changes tell when it is there.
    observer->addNotification(ax().application(pid), "AXValueChanged");
    observer->addNotification(ax().application(pid), "AXSelectedTextChanged");
    m_observer = std::move(observer);
    m_observedPID = pid;
    return true;
}

void FocusMonitor::settle(std::int32_t pid)
{
    m_settleBy = MainLoop::main().now() + settleBound;
    m_settleDelay = settleFirstDelay;
    settleStep(pid);
}

void FocusMonitor::settleStep(std::int32_t pid)
{
    m_settle = Timer();
    // An application that cannot be observed (none on the bus, or not answering yet) is not read.
    const bool done = (m_observedPID == pid || observe(pid)) && readCurrent();
    if (done || MainLoop::main().now() + m_settleDelay > m_settleBy)
        return;
    m_settle = MainLoop::main().startTimer(m_settleDelay, m_alive.guard([this, pid] {
        // Another application in front is attached to by its own activation.
        auto front = Platform::current().workspace->frontmostApplication();
        if (front && front->pid == pid)
            settleStep(pid);
    }));
    m_settleDelay *= 2;
}

void FocusMonitor::teardownObserver()
{
    m_observer.reset();
    m_observedPID.reset();
}

void FocusMonitor::enableWebAccessibility(std::int32_t pid)
{
    const SteadyTime now = MainLoop::main().now();
    if (auto it = m_webAXAssertedAt.find(pid); it != m_webAXAssertedAt.end() && now - it->second < webAXThrottle)
        return;
    m_webAXAssertedAt[pid] = now;
    AXElement app = ax().application(pid);
    ax().setAttribute(app, "AXEnhancedUserInterface", AXValue(true));
    ax().setAttribute(app, "AXManualAccessibility", AXValue(true));
    logLine("web AX asserted for pid " + std::to_string(pid));
    // Applications expose the new tree a moment after the switch; read again then.
    m_webAXRetry = MainLoop::main().startTimer(webAXRetryDelay, m_alive.guard([this] { emitCurrent(); }));
}

bool FocusMonitor::deliver(TypingContext context, const AXElement& element)
{
    // An object the field embeds (a paragraph, a link, an image) stands in its text as U+FFFC
    // where the desktop does not read it in: that is not the text the user sees, and nothing is
    // predicted from it.
    constexpr std::string_view objectReplacement = "\xEF\xBF\xBC";
    if (context.leftText.find(objectReplacement) != std::string::npos
        || context.rightText.find(objectReplacement) != std::string::npos)
        return false;
    if (onContext)
        onContext(std::move(context), element);
    return true;
}

bool FocusMonitor::deliverWebReading(const AXElement& element, const std::string& bundle)
{
    auto reading = WebTextReader::read(element);
    if (!reading || reading->leftText.empty())
        return false;
    m_lastWebCaretRect = reading->caretRect;
    return deliver(
        TypingContext{std::move(reading->leftText), reading->caretOffset, bundle, std::move(reading->rightText), true},
        element);
}

void FocusMonitor::emitCurrent()
{
    readCurrent();
}

bool FocusMonitor::readCurrent()
{
    VELN_ASSERT_MAIN();
    AXElement systemWide = ax().systemWide();
    ax().setMessagingTimeout(systemWide, messagingTimeout);
    AXElement e = ax().copyAttribute(systemWide, "AXFocusedUIElement").value.asElement();
    if (!e)
        return false;
    ax().setMessagingTimeout(e, messagingTimeout);

    // Web preparation.
    const auto role = AXTextReader::role(e);
    const bool isWebArea = role == "AXWebArea";
    if (isWebArea) {
        if (auto pid = ax().pid(e)) {
            enableWebAccessibility(*pid);
            if (AXElement again = ax().copyAttribute(systemWide, "AXFocusedUIElement").value.asElement()) {
                e = again;
                ax().setMessagingTimeout(e, messagingTimeout);
            }
        }
    } else if (auto pid = ax().pid(e); pid && !m_nonWebPIDs.count(*pid)) {
        if (AXTextReader::enclosingWebArea(e))
            enableWebAccessibility(*pid);
        else
            m_nonWebPIDs.insert(*pid);
    }

    std::string bundle;
    if (auto front = Platform::current().workspace->frontmostApplication())
        bundle = front->bundleIdentifier.value_or("");

    // A password field's text is never read: it is delivered as an empty field.
    if (AXTextReader::isSecureField(e)) {
        m_lastWebCaretRect.reset();
        deliver(TypingContext{"", 0, bundle, "", false}, e);
        return true;
    }

    std::optional<std::string> value = AXTextReader::value(e);
    const bool w = isWebArea;
    if (w || !value || value->empty()) {
        if (deliverWebReading(e, bundle))
            return true;
        if (w) {
            if (AXElement d = AXTextReader::focusedDescendant(e)) {
                logLine("web AX: resolved focused descendant (" + AXTextReader::role(d).value_or("?") + ")");
                e = d;
                ax().setMessagingTimeout(e, messagingTimeout);
                if (AXTextReader::isSecureField(e)) {
                    m_lastWebCaretRect.reset();
                    deliver(TypingContext{"", 0, bundle, "", false}, e);
                    return true;
                }
                value = AXTextReader::value(e);
                if (deliverWebReading(e, bundle))
                    return true;
            }
        }
        m_lastWebCaretRect.reset();
        if (!value)
            return false;
    } else {
        m_lastWebCaretRect.reset();
    }

    // Native reading.
    auto caret = AXTextReader::caretOffset(e);
    if (!caret)
        return false;
    const auto validLength = m_utf16.ifValid(*value);
    const bool valid = validLength.has_value();
    const auto n = static_cast<std::int64_t>(valid ? *validLength : text::utf16Length(*value));
    const std::int64_t c = std::min(n, std::max<std::int64_t>(*caret, 0));
    const std::int64_t rightEnd = c + std::min(n - c, nativeRightTextUnits);
    TypingContext context;
    context.caretOffset = c;
    context.appBundleID = bundle;
    context.rightText = text::utf16Substring(*value, static_cast<std::size_t>(c), static_cast<std::size_t>(rightEnd));
    // With the caret at the end, the usual case while typing, the whole value is the text before it.
    if (c == n && valid)
        context.leftText = std::move(*value);
    else
        context.leftText = text::utf16Substring(*value, 0, static_cast<std::size_t>(c));
    context.isWeb = false;
    return deliver(std::move(context), e);
}

} // namespace veln
