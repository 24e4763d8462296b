#include "platform/linux/SyslogSystemLog.h"

#include <syslog.h>

namespace veln::linux_platform {

SyslogSystemLog::SyslogSystemLog()
    : SyslogSystemLog([](int priority, const std::string& line) {
        // The line is data, never a format string.
        ::syslog(priority, "%s", line.c_str());
    })
{
    // The identifier must outlive every later syslog call, hence a literal.
    ::openlog("veln", LOG_PID, LOG_USER);
}

SyslogSystemLog::SyslogSystemLog(Sink sink)
    : m_sink(std::move(sink))
{
}

void SyslogSystemLog::write(std::string_view subsystem, std::string_view category, LogLevel level,
                            std::string_view message, LogPrivacy privacy)
{
    m_sink(priority(level), format(subsystem, category, message, privacy));
}

std::string SyslogSystemLog::format(std::string_view subsystem, std::string_view category,
                                    std::string_view message, LogPrivacy privacy)
{
    std::string line;
    line.reserve(subsystem.size() + category.size() + message.size() + 4);
    line += '[';
    line += subsystem;
    line += ':';
    line += category;
    line += "] ";
    if (privacy == LogPrivacy::privateText) {
        line += "<private>";
    } else {
        // A NUL would cut the line short in syslog; show it instead of losing the rest.
        for (char c : message)
            line += c == '\0' ? ' ' : c;
    }
    return line;
}

int SyslogSystemLog::priority(LogLevel level)
{
    switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::error: return LOG_ERR;
    }
    return LOG_INFO;
}

} // namespace veln::linux_platform
