// Follows the focused text element of the frontmost application and turns it, on request or when
// focus moves, into a TypingContext delivered through onContext. Keeps one accessibility observer
// on the frontmost process and moves it when another application becomes active (looking again,
// for a bounded time, at one that cannot be observed or read yet); switches on the
// extra accessibility of browsers (those the coordinator's browser test names) and re-reads
// shortly after. Owned by the coordinator (create()
// gives it on the heap). Main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/MainLoop.h"
#include "base/Published.h"
#include "base/Utf16LengthCache.h"
#include "capture/TypingContext.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

namespace veln {

class FocusMonitor {
public:
    // The reading is handed over, not copied: a field may hold a long document.
    using ContextHandler = std::function<void(TypingContext context, const AXElement& element)>;
    // Whether an application (by bundle identifier) is a browser whose pages need the extra
    // accessibility switched on.
    using BrowserTest = std::function<bool(std::string_view bundleID)>;

    // The system's own bundle identifier.
    static constexpr std::string_view ownBundleID = "app.tarno.Tarno";

    static std::shared_ptr<FocusMonitor> create(BrowserTest isBrowser = {});
    FocusMonitor(const FocusMonitor&) = delete;
    FocusMonitor& operator=(const FocusMonitor&) = delete;

    // The receiver of every reading; installed by the coordinator before start().
    ContextHandler onContext;
    // The frontmost application each time focus tracking attaches to one, except the system's own.
    Published<std::optional<RunningApplication>> frontApp;

    // Attaches to the frontmost application and follows every later activation.
    void start();
    // Reads the focused element now and delivers at most one reading.
    void emitCurrent();

    // After the front application changed or its focus moved, an application that cannot be
    // observed or read yet (it is still taking the focus, or busy) is tried again, at growing
    // intervals from the first, until this long after the change.
    static constexpr Millis settleBound{2000};
    static constexpr Millis settleFirstDelay{25};

    // Caret rectangle of the last delivered web reading (bottom-left origin, width 0); none after a
    // native reading or a failed web reading.
    const std::optional<Rect>& lastWebCaretRect() const { return m_lastWebCaretRect; }
    std::optional<std::int32_t> observedPID() const { return m_observedPID; }

private:
    explicit FocusMonitor(BrowserTest isBrowser) : m_isBrowser(std::move(isBrowser)) {}

    void attachToFrontmostApp();
    void appActivated();
    void teardownObserver();
    // Whether an observer of the application's focus, value and caret could be made.
    bool observe(std::int32_t pid);
    // Starts looking at the front application `pid` until it is observed and read, within the
    // settle bound from now.
    void settle(std::int32_t pid);
    void settleStep(std::int32_t pid);
    // Whether a reading was delivered.
    bool readCurrent();
    void enableWebAccessibility(std::int32_t pid);
    // Whether the reading was one to deliver.
    bool deliver(TypingContext context, const AXElement& element);
    // Delivers the web reading of `element` when it has text before the caret.
    bool deliverWebReading(const AXElement& element, const std::string& bundle);

    BrowserTest m_isBrowser;
    std::optional<Rect> m_lastWebCaretRect;
    std::unique_ptr<AXObserver> m_observer;
    std::optional<std::int32_t> m_observedPID;
    std::map<std::int32_t, SteadyTime> m_webAXAssertedAt;
    std::set<std::int32_t> m_nonWebPIDs;
    // The field is read whole at every key: what did not change is not measured again.
    text::Utf16LengthCache m_utf16;
    Timer m_webAXRetry;
    bool m_readQueued = false; // a reading asked for by the observer has not run yet
    bool m_focusMoved = false; // and the focus moved since the last one
    Timer m_settle;
    SteadyTime m_settleBy{};
    Millis m_settleDelay{};
    Subscription m_activation;
    // Last: late observer callbacks and timers do nothing once the monitor is gone.
    AliveToken m_alive;
};

} // namespace veln
