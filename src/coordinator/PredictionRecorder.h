// What every prediction leaves behind: the shown record in the prediction history and its fate
// (accepted or dismissed), the request log, the activity stream's prediction event, the placement
// diagnostics and, while the debug switch is on, the diagnostic log's lines and the live log file.
// Owned by the coordinator, which hands it the stores; main thread.
#pragma once

#include "capture/TypingContext.h"
#include "platform/AXValue.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace veln {

class ActivityStream;
class GhostDiag;
class MainLoop;
class PredictionHistory;
class PredictionLog;
class SettingsStore;
struct ModelRequest;

class PredictionRecorder {
public:
    PredictionRecorder(MainLoop& loop, SettingsStore& settings, PredictionHistory& history, PredictionLog& log,
                       GhostDiag& diag, ActivityStream& activity);
    PredictionRecorder(const PredictionRecorder&) = delete;
    PredictionRecorder& operator=(const PredictionRecorder&) = delete;

    // A suggestion the pipeline painted for `request`, from `source` (model or instant layer).
    void shown(const ModelRequest& request, std::string_view activity, std::string_view suggestion,
               std::string_view source);
    // The end of every request, painted or not: `painted` is empty when nothing was painted.
    void finished(const ModelRequest& request, const std::string& painted, const AXElement& element);
    // An accepted suggestion: its shown record takes the outcome, or (none being found) a record is
    // made in that outcome from the latest reading (null when there is none).
    void accepted(std::string_view outcome, const std::string& suggestion, std::string_view source,
                  const TypingContext* latest);
    // The suggestion on screen was dismissed with Esc.
    void dismissed(std::string_view suggestion);

    // True when the environment held TARNO_DEBUG_TAP; read once.
    static bool debugTapEnabled();
    // "tarno_live.log" in the logs folder (made 0700 when first asked for).
    static std::filesystem::path liveLogURL();
    // Appends one line to the live log while the debug switch is on; does nothing otherwise.
    static void liveLog(std::string_view line);

private:
    static std::string liveLogLine(const ModelRequest& request, const std::string& painted, const AXElement& element);

    MainLoop& m_loop;
    SettingsStore& m_settings;
    PredictionHistory& m_history;
    PredictionLog& m_log;
    GhostDiag& m_diag;
    ActivityStream& m_activity;
};

} // namespace veln
