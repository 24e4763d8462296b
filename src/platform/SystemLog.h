// The system's log (Linux: syslog; simulation: captured in memory). A private message is redacted
// in the system log, so text the user typed never lands there in clear. Safe from any thread.
#pragma once

#include <string_view>

namespace veln {

enum class LogLevel { debug, info, error };
enum class LogPrivacy { publicText, privateText };

class SystemLog {
public:
    virtual ~SystemLog() = default;
    virtual void write(std::string_view subsystem, std::string_view category, LogLevel level,
                       std::string_view message, LogPrivacy privacy) = 0;
};

// The program's one system-log channel: subsystem "app.tarno", category "input", written to the
// installed platform's system log. Any thread; does nothing when no platform is installed.
void tarnoLog(LogLevel level, std::string_view message, LogPrivacy privacy);

} // namespace veln
