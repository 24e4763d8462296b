// The in-memory diagnostic log: the last 400 time-stamped lines, shown live by the debug window,
// and logLine(), the one way every component writes a diagnostic line. The log's lines live on
// the main thread; append() and logLine() may be called from any thread and hand the line to main,
// which stamps it when it runs. Process-wide instance: DebugLog::shared().
#pragma once

#include "base/AliveToken.h"
#include "base/Clock.h"
#include "base/Published.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class DebugLog {
public:
    // Lines kept; the oldest are dropped first.
    static constexpr std::size_t cap = 400;

    // Main thread. Created on first use.
    static DebugLog& shared();
    // Tests: drops the instance so the next shared() builds a fresh one.
    static void resetShared();

    DebugLog(const DebugLog&) = delete;
    DebugLog& operator=(const DebugLog&) = delete;

    // Any thread, never waits: schedules one main-loop task that stamps and appends the message.
    // Lines for a log that is gone by then are dropped.
    void append(std::string message);
    // Main thread: the debug window's "Clear".
    void clear();
    // The lines joined by newlines (the debug window's "Copy").
    std::string joined() const;

    // Oldest first; each line is "HH:mm:ss.SSS", two spaces, then the message unchanged.
    Published<std::vector<std::string>> lines;

    // "HH:mm:ss.SSS" of the moment in the local time zone.
    static std::string stamp(WallTime moment);

private:
    DebugLog() = default;
    // Main thread: stamps with the main loop's wall clock now and appends.
    void appendNow(std::string_view message);

    // Last: lines posted for a log that is gone by then are dropped.
    AliveToken m_alive;

    friend void logLine(std::string_view line);
};

// Writes one diagnostic line from any thread: always into DebugLog (stamped on main), and when
// TARNO_DEBUG_TAP is present also into the system-log mirror (which must keep the text private,
// so typed text is redacted there) and onto standard error as "TARNO: " + line.
void logLine(std::string_view line);

// Where logLine() mirrors each line under TARNO_DEBUG_TAP besides standard error. The platform
// layer installs its system log here when a platform is installed; nullptr mirrors nowhere. The
// function is called from any thread and must be safe there. Any thread.
using SystemLogMirror = void (*)(std::string_view line);
void setSystemLogMirror(SystemLogMirror mirror);

// True when the environment held TARNO_DEBUG_TAP (any value, the empty one included) at the first
// call; read once and never again. Any thread.
bool tarnoDebugEnabled();
// Tests: forget the answer so the next call reads the environment again.
void resetTarnoDebugEnabled();

} // namespace veln
