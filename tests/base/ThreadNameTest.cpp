#include "base/ThreadName.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

namespace veln {
namespace {

TEST(ThreadNameTest, NamesAreCutToFifteenBytesAtACharacterBoundary)
{
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"short name kept", "worker", "worker"},
        {"exactly fifteen bytes", "app.tarno.event", "app.tarno.event"},
        {"longer name cut", "app.tarno.eventtap", "app.tarno.event"},
        // 14 ASCII bytes and then a two-byte character that would straddle the limit.
        {"multi-byte character not split", "abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"},
        {"multi-byte character that fits", "abcdefghijkl\xC3\xA9xyz", "abcdefghijkl\xC3\xA9x"},
        {"four-byte character that fits", "app.tarno.a\xF0\x9F\x98\x80zz", "app.tarno.a\xF0\x9F\x98\x80"},
        {"cut inside a four-byte character", "app.tarno.ab\xF0\x9F\x98\x80z", "app.tarno.ab"},
        {"embedded NUL ends the name", std::string("ab\0cd", 5), "ab"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ThreadName::fitted(c.input), c.expected);
        EXPECT_LE(ThreadName::fitted(c.input).size(), ThreadName::kMaxBytes);
    }
}

TEST(ThreadNameTest, ALongNameStillSucceedsAndIsStoredCut)
{
    bool ok = false;
    std::string read;
    std::thread worker([&] {
        ok = ThreadName::setCurrent("app.tarno.eventtap");
        read = ThreadName::current();
    });
    worker.join();
    EXPECT_TRUE(ok) << "a name over the limit must be cut, not refused";
    EXPECT_EQ(read, "app.tarno.event");
}

TEST(ThreadNameTest, AnotherThreadCanBeNamedBeforeItWorks)
{
    std::promise<void> named;
    std::string read;
    std::thread worker([&, ready = named.get_future()]() mutable {
        ready.wait();
        read = ThreadName::current();
    });
    EXPECT_TRUE(ThreadName::set(worker, "veln.engine.worker"));
    named.set_value();
    worker.join();
    EXPECT_EQ(read, "veln.engine.wor");
    EXPECT_FALSE(ThreadName::set(worker, "joined")) << "a finished thread cannot be named";
}

} // namespace
} // namespace veln
