#include "coordinator/PredictionRecorder.h"

#include "base/AtomicFile.h"
#include "base/DebugLog.h"
#include "base/MainLoop.h"
#include "base/Paths.h"
#include "base/Text.h"
#include "capture/AXTextReader.h"
#include "capture/WebTextReader.h"
#include "context/ActivityStream.h"
#include "coordinator/GhostDiag.h"
#include "coordinator/ModelRequest.h"
#include "coordinator/PredictionHistory.h"
#include "coordinator/PredictionLog.h"
#include "coordinator/PredictionRecord.h"
#include "state/SettingsStore.h"

#include <chrono>
#include <cmath>

namespace veln {

namespace {

constexpr std::size_t kLogTypedChars = 36;
constexpr std::size_t kPredictionLogTypedChars = 60;
constexpr std::size_t kLiveLogTypedChars = 40;

// Whole numbers for the log; a value that is not a finite number prints as "nan".
std::string whole(double value)
{
    if (!std::isfinite(value))
        return "nan";
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

} // namespace

PredictionRecorder::PredictionRecorder(MainLoop& loop, SettingsStore& settings, PredictionHistory& history,
                                       PredictionLog& log, GhostDiag& diag, ActivityStream& activity)
    : m_loop(loop)
    , m_settings(settings)
    , m_history(history)
    , m_log(log)
    , m_diag(diag)
    , m_activity(activity)
{
}

void PredictionRecorder::shown(const ModelRequest& request, std::string_view activity, std::string_view suggestion,
                               std::string_view source)
{
    const TypingContext& context = *request.context;
    m_history.add(PredictionRecord::make(activity, context.appBundleID, context.leftText, request.brief, suggestion,
                                         PredictionRecord::shown, source));
}

void PredictionRecorder::finished(const ModelRequest& request, const std::string& painted, const AXElement& element)
{
    const TypingContext& context = *request.context;
    // Typed text reaches the diagnostic log only while the debug switch is on.
    if (debugTapEnabled()) {
        // One log line each, whatever line breaks the texts hold.
        std::string line = "predict '\u2026" + text::singleLine(text::graphemeSuffix(context.leftText, kLogTypedChars)) +
            "' \u2192 shown='" + text::singleLine(painted) + "' llm='" + text::singleLine(request.modelText) + "'";
        if (painted.empty())
            line += " (not painted)";
        logLine(line);
        logLine("   BRIEF the model saw: [" + (request.brief.empty() ? std::string("<empty>") : text::singleLine(request.brief)) + "]");
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_loop.now() - request.started);
    m_log.add(PredictionLog::Record::make(context.appBundleID, context.leftText, request.brief, painted,
                                          label(m_settings.model()), elapsed.count()));
    m_activity.notePrediction(text::graphemeSuffix(context.leftText, kPredictionLogTypedChars), painted);
    if (debugTapEnabled())
        liveLog(liveLogLine(request, painted, element));
    if ((!request.modelText.empty() || !painted.empty()) && element) {
        GhostDiag::Entry entry;
        entry.app = context.appBundleID;
        entry.role = AXTextReader::role(element).value_or("?");
        entry.painted = !painted.empty();
        entry.web = context.isWeb;
        m_diag.add(std::move(entry));
    }
}

void PredictionRecorder::accepted(std::string_view outcome, const std::string& suggestion, std::string_view source,
                                  const TypingContext* latest)
{
    if (m_history.markOutcome(outcome, suggestion) || suggestion.empty())
        return;
    const std::string left = latest ? latest->leftText : std::string();
    const std::string app = latest ? latest->appBundleID : std::string();
    m_history.add(PredictionRecord::make("", app, left, "", suggestion, outcome, source));
}

void PredictionRecorder::dismissed(std::string_view suggestion)
{
    m_history.markOutcome(PredictionRecord::dismissed, suggestion);
}

std::string PredictionRecorder::liveLogLine(const ModelRequest& request, const std::string& painted,
                                            const AXElement& element)
{
    const TypingContext& context = *request.context;
    std::string caret = "noElem";
    std::string diagnostics;
    if (element) {
        const std::string role = AXTextReader::role(element).value_or("?");
        auto rect = AXTextReader::preciseCaret(element, context.caretOffset, context.leftText);
        if (!rect)
            rect = AXTextReader::estimatedCaret(element, context.caretOffset, context.leftText);
        caret = rect ? role + "@" + whole(rect->minX()) + "," + whole(rect->minY()) : role + "/nil";
        if (debugTapEnabled()) {
            const auto font = AXTextReader::fontSizeOf(element);
            std::string marker = "nil";
            if (auto webArea = AXTextReader::enclosingWebArea(element)) {
                if (auto reading = WebTextReader::read(webArea); reading && reading->caretRect)
                    marker = "(" + whole(reading->caretRect->minX()) + "," + whole(reading->caretRect->minY()) + ")";
            }
            diagnostics = " raw=[" + AXTextReader::caretDebug(element, context.caretOffset)
                          + " font=" + (font ? whole(*font) : std::string("?"))
                          + " web=" + (context.isWeb ? "true" : "false") + " markerWA=" + marker + "]";
        }
    }
    std::string outcome;
    if (!painted.empty())
        outcome = "PAINTED " + painted + (painted != request.modelText ? " [foundation]" : "");
    else if (!request.modelText.empty())
        outcome = "not-painted " + request.modelText;
    else
        outcome = "\u2014(suppressed)";
    return "[" + context.appBundleID + "] caret=" + caret + diagnostics + " type=\"\u2026"
           + text::graphemeSuffix(context.leftText, kLiveLogTypedChars) + "\" | predict=\"" + outcome + "\"";
}

bool PredictionRecorder::debugTapEnabled()
{
    return tarnoDebugEnabled();
}

std::filesystem::path PredictionRecorder::liveLogURL()
{
    const auto folder = Paths::logs();
    (void)AtomicFile::ensureFolder(folder);
    return folder / "tarno_live.log";
}

void PredictionRecorder::liveLog(std::string_view line)
{
    if (!debugTapEnabled())
        return;
    // Created 0600 in a 0700 folder, appended to, never through a symbolic link; a lost line is
    // not retried.
    (void)AtomicFile::appendSecure(liveLogURL(), line);
}

} // namespace veln
