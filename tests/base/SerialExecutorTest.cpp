#include "base/SerialExecutor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veln {
namespace {

TEST(SerialExecutorTest, ThreadNamesAreCutToWhatTheKernelAccepts)
{
    struct Case { const char* name; std::string input, expected; };
    const std::vector<Case> cases = {
        {"short", "llama", "llama"},
        {"exactly fifteen", "123456789012345", "123456789012345"},
        {"long", "app.tarno.eventtap", "app.tarno.event"},
        {"cut before a two-byte character", "app.tarno.moder\xC3\xA9", "app.tarno.moder"},
        {"two-byte character that fits", "app.tarno.mod\xC3\xA9l", "app.tarno.mod\xC3\xA9"},
        {"cut inside a two-byte character", "app.tarno.mode\xC3\xA9", "app.tarno.mode"},
        {"four-byte character that fits", "app.tarno.a\xF0\x9F\x98\x80zz", "app.tarno.a\xF0\x9F\x98\x80"},
        {"cut inside a four-byte character", "app.tarno.ab\xF0\x9F\x98\x80z", "app.tarno.ab"},
        {"embedded nul ends the name", std::string("ab\0cd", 5), "ab"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = SerialExecutor::threadNameFor(c.input);
        EXPECT_EQ(got, c.expected);
        EXPECT_LE(got.size(), 15u);
    }
}

} // namespace
} // namespace veln
