// The coordinator's side of the situation model: on each reading of the focused field it keeps
// the current activity (the frontmost application classified by kind) and hands its phrase to the
// engine, notes app switches and copies about to be used as behaviour events, and stores the
// user's selection as content; it starts and stops the clipboard watcher with its switch and
// forgets what a source gathered when its switch goes off; on a timer, on app activation and on each activity change it reads
// the page of the frontmost or visible browser, the open document and the on-screen text (through
// Accessibility, else a screenshot and OCR), has the model summarise that text, and keeps the
// results in the recent-context store and the behaviour store. Slow reads run off main and are
// dropped when the frontmost application changed meanwhile. Owned by the coordinator; main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/Clock.h"
#include "base/MainLoop.h"
#include "base/Published.h"
#include "base/SerialExecutor.h"
#include "capture/Activity.h"
#include "capture/TypingContext.h"
#include "context/ContextSources.h"
#include "platform/AXValue.h"
#include "state/ModelChoice.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace veln {

class ClipboardWatcher;
class PredictionEngine;
class ScreenContextReader;

class ContextGathering {
public:
    // The last copy the clipboard watcher saw: its text, the application it came from (as the
    // watcher names it) and when.
    struct Copy {
        std::string text;
        std::string app;
        WallTime at;
    };

    // Accessibility text shorter than this falls back to a screenshot and OCR.
    static constexpr std::size_t minAXScreenChars = 120;
    // Screen text shorter than this (after trimming) is not worth a summary.
    static constexpr std::size_t minScreenChars = 12;
    // A copy is taken as about to be used when another application comes to the front within this.
    static constexpr double copyIntentWindowSeconds = 45;

    // Makes the context readers (the clipboard watcher, the screen reader), which it owns.
    ContextGathering(PredictionEngine& engine, std::function<std::optional<TypingContext>()> latestContext);
    ~ContextGathering();
    ContextGathering(const ContextGathering&) = delete;
    ContextGathering& operator=(const ContextGathering&) = delete;

    // Each reading of the focused field, in this order (the learners are fed between the first and
    // the second).
    void updateActivity(const std::string& bundleID);
    void refreshOnSentenceBoundary(const TypingContext& context);
    void extractContent(const TypingContext& context, const AXElement& element);

    // Hands copies to noteCopy and starts the clipboard watcher when its switch is on.
    void startClipboard();
    void startScreenContext();
    // A switch of the control panel changed (called before the settings hold the new value).
    void switchSource(ContextSwitch which, bool on);
    void captureScreenContext(bool force);
    void noteCopy(const std::string& text, const std::string& app);
    void forgetCopy() { m_lastCopy.reset(); }
    // A source switched off: what it gathered leaves the recent-context store and the behaviour
    // store (memory and file, the kinds its switch removes) at once, so the next brief holds none
    // of it.
    void forgetCopies();
    void forgetScreen();
    void forgetActivity();

    const std::optional<Activity>& currentActivity() const { return m_currentActivity; }
    const std::optional<Copy>& lastCopy() const { return m_lastCopy; }
    bool screenCaptureInFlight() const { return m_screenCaptureInFlight; }
    bool screenContextStarted() const { return m_screenTimer.has_value(); }

    // The screen text without the lines that repeat the user's own draft (case and punctuation
    // aside, at least 8 normalised characters).
    static std::string strippingDraft(std::string_view text, std::string_view draft);
    // Whether the text before the caret ends a sentence: a full stop, exclamation or question mark
    // followed by white space, a line break followed only by white space, or nothing but white space.
    static bool atSentenceBoundary(std::string_view leftText);
    // The screen-context timer's interval for a tier: 4.0, 2.5 or 2.0 seconds.
    static Millis screenInterval(ModelChoice tier);
    // The characters of a document's summary that go into its event: 100, 146 or 213.
    static std::size_t documentExcerptChars(ModelChoice tier);

private:
    void screenCaptureTask(std::optional<std::int32_t> pid, std::string bundle, bool force);
    void pushScreenSummary(const std::string& rawText, const std::string& bundle, bool force);
    void refreshBrowserContext(const std::string& bundle, bool force);
    // Commits a page line, or forgets the stored one when the line is empty; dropped when another
    // application came to the front meanwhile, unless forced.
    void applyBrowserLine(const std::string& bundle, bool force, const std::string& line);
    // The page line of the browser's focused window read from its accessibility tree; empty when
    // there is no page, no address or a sensitive one.
    std::string pageLineThroughAccessibility(const std::string& bundle);
    void commitBrowserLine(const std::string& line, const std::string& bundle);
    void captureDocumentContext();
    // The frontmost application's bundle identifier, "" when there is none.
    static std::string frontmostBundle();

    // First: the readers outlive everything that their late replies could reach.
    std::unique_ptr<ClipboardWatcher> m_clipboard;
    std::unique_ptr<ScreenContextReader> m_screenReader;
    PredictionEngine& m_engine;
    std::function<std::optional<TypingContext>()> m_latestContext;

    std::optional<Timer> m_screenTimer;
    Subscription m_appActivation;
    bool m_screenCaptureInFlight = false;
    std::optional<Activity> m_currentActivity;
    std::optional<std::string> m_lastContentKey;
    std::optional<std::string> m_lastSummaryKey;
    std::optional<std::string> m_lastBrowserKey;
    std::optional<std::string> m_lastBrowserBundle;
    std::optional<Copy> m_lastCopy;
    // Whether the recent-context store's screen line is the screen's summary (else a page line).
    bool m_screenLineFromCapture = false;
    Subscription m_recentContext;
    bool m_wasAtSentenceBoundary = false;
    // The page line last read through the tree of each browser, with the window title it showed.
    struct PageRead {
        std::int32_t pid = 0;
        std::string title;
        std::string line;
    };
    std::map<std::string, PageRead> m_pagesRead;
    // Browsers with a script query queued or running; one at a time per browser.
    std::set<std::string> m_browserQueries;
    AliveToken m_alive;
    // Last: the browser scripts block their thread for up to two seconds each; a query still
    // running when the coordinator goes finishes before anything else is destroyed.
    std::unique_ptr<SerialExecutor> m_browserWorker;
};

} // namespace veln
