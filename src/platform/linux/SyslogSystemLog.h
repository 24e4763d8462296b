// The system log on Linux: syslog(3), each message prefixed with its subsystem and category. A
// private message is written as "<private>", so typed text never reaches the log in clear.
// Safe from any thread (syslog serialises its own writes).
#pragma once

#include "platform/SystemLog.h"

#include <functional>
#include <string>

namespace veln::linux_platform {

class SyslogSystemLog final : public SystemLog {
public:
    // Receives the syslog priority and the finished line; tests capture it instead of syslog.
    using Sink = std::function<void(int priority, const std::string& line)>;

    SyslogSystemLog();
    explicit SyslogSystemLog(Sink sink);

    void write(std::string_view subsystem, std::string_view category, LogLevel level,
               std::string_view message, LogPrivacy privacy) override;

    // "[subsystem:category] message", or "<private>" in place of a private message.
    static std::string format(std::string_view subsystem, std::string_view category,
                              std::string_view message, LogPrivacy privacy);
    static int priority(LogLevel level);

private:
    Sink m_sink;
};

} // namespace veln::linux_platform
