#include "platform/linux/SyslogSystemLog.h"

#include <gtest/gtest.h>

#include <syslog.h>

#include <vector>

namespace veln {
namespace {

using linux_platform::SyslogSystemLog;

struct Written {
    int priority;
    std::string line;
};

TEST(SyslogSystemLogTest, NamesSubsystemAndCategoryAndRedactsPrivateText)
{
    struct Case {
        const char* name;
        LogLevel level;
        std::string message;
        LogPrivacy privacy;
        int priority;
        std::string line;
    };
    const Case cases[] = {
        {"public info", LogLevel::info, "tap created", LogPrivacy::publicText, LOG_INFO,
         "[app.tarno:input] tap created"},
        {"private text", LogLevel::info, "my password is hunter2", LogPrivacy::privateText,
         LOG_INFO, "[app.tarno:input] <private>"},
        {"error", LogLevel::error, "load failed", LogPrivacy::publicText, LOG_ERR,
         "[app.tarno:input] load failed"},
        {"debug", LogLevel::debug, "x", LogPrivacy::publicText, LOG_DEBUG, "[app.tarno:input] x"},
        {"format characters stay text", LogLevel::info, "%s %n %%", LogPrivacy::publicText,
         LOG_INFO, "[app.tarno:input] %s %n %%"},
        {"embedded NUL", LogLevel::info, std::string("a\0b", 3), LogPrivacy::publicText, LOG_INFO,
         "[app.tarno:input] a b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Written> written;
        SyslogSystemLog log([&](int priority, const std::string& line) {
            written.push_back({priority, line});
        });
        log.write("app.tarno", "input", c.level, c.message, c.privacy);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].priority, c.priority);
        EXPECT_EQ(written[0].line, c.line);
    }
}

} // namespace
} // namespace veln
