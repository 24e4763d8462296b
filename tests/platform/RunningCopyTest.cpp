#include "platform/linux/RunningCopy.h"

#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <vector>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace veln::linux_platform {
namespace {

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(RunningCopyTest, ALaterLaunchFindsTheFirstAndItsReopenRunsOnMain)
{
    test::TestLoop t;
    test::TempDir dir;
    const auto folder = dir.path() / "runtime" / "Veln";

    auto first = RunningCopy::claim(folder);
    ASSERT_TRUE(first.first) << first.error;
    EXPECT_FALSE(first.otherRuns);
    std::vector<RunningCopy::Request> asked;
    ASSERT_TRUE(first.first->serve([&](RunningCopy::Request request) {
        asked.push_back(request);
        return std::string("http://127.0.0.1:4711/?token=abc");
    }));

    const auto second = RunningCopy::claim(folder);
    EXPECT_FALSE(second.first);
    EXPECT_TRUE(second.otherRuns);
    EXPECT_TRUE(second.error.empty()) << second.error;

    // The later launch waits for its answer on its own thread, as it would in its own process;
    // what it asked for reaches the first copy.
    for (const auto request : {RunningCopy::Request::reopen, RunningCopy::Request::show}) {
        auto answer = std::async(std::launch::async, [&] { return RunningCopy::askToReopen(folder, Millis(5000), request); });
        ASSERT_TRUE(t.loop.runUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                    Millis(10000)));
        EXPECT_EQ(answer.get(), std::optional<std::string>("http://127.0.0.1:4711/?token=abc"));
    }
    EXPECT_EQ(asked, (std::vector{RunningCopy::Request::reopen, RunningCopy::Request::show}));

    // Any other line asks for nothing: the connection closes unanswered and nothing runs on main.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", (folder / RunningCopy::socketName).c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::write(fd, "open\n", 5), 5);
    char byte = 0;
    EXPECT_EQ(::read(fd, &byte, 1), 0) << "an answer to an unknown request";
    ::close(fd);
    t.loop.runPending();
    EXPECT_EQ(asked.size(), 2u);

    // Only this user may reach the lock and the socket.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / RunningCopy::lockName), 0600u);
    EXPECT_EQ(modeOf(folder / RunningCopy::socketName), 0600u);
}

TEST(RunningCopyTest, TheLockGoesWithTheCopyAndAStaleSocketIsReplaced)
{
    test::TestLoop t;
    test::TempDir dir;
    const auto folder = dir.path() / "Veln";

    auto first = RunningCopy::claim(folder);
    ASSERT_TRUE(first.first);
    first.first.reset();
    // What a copy that crashed leaves: a socket name nobody listens on.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (folder / RunningCopy::socketName).string();
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    auto next = RunningCopy::claim(folder);
    ASSERT_TRUE(next.first) << next.error;
    ASSERT_TRUE(next.first->serve([](RunningCopy::Request) { return std::string("next"); }));
    auto answer = std::async(std::launch::async, [&] { return RunningCopy::askToReopen(folder, Millis(5000)); });
    ASSERT_TRUE(t.loop.runUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                Millis(10000)));
    EXPECT_EQ(answer.get(), std::optional<std::string>("next"));
}

TEST(RunningCopyTest, ACopyKilledWithoutWarningBlocksNoLaterLaunch)
{
    test::TempDir dir;
    const auto folder = dir.path() / "Veln";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto claim = RunningCopy::claim(folder);
        const char ok = claim.first ? '1' : '0';
        [[maybe_unused]] const ssize_t n = ::write(ready[1], &ok, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(ok, '1');

    EXPECT_TRUE(RunningCopy::claim(folder).otherRuns);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    const auto after = RunningCopy::claim(folder);
    EXPECT_TRUE(after.first) << after.error;
    EXPECT_FALSE(after.otherRuns);
}

TEST(RunningCopyTest, ACopyThatDoesNotAnswerLeavesTheLaterLaunchWithNothing)
{
    test::TempDir dir;
    const auto folder = dir.path() / "Veln";
    // Holds the lock but serves nothing (still starting, or its page could not be served).
    auto first = RunningCopy::claim(folder);
    ASSERT_TRUE(first.first);
    EXPECT_EQ(RunningCopy::askToReopen(folder, Millis(200)), std::nullopt);
}

TEST(RunningCopyTest, AFolderSomeoneElseHoldsIsRefused)
{
    test::TempDir dir;
    // A file where the folder should be: nothing can be locked there, and the launch is told why.
    const auto folder = dir.path() / "Veln";
    { std::FILE* f = std::fopen(folder.c_str(), "w"); ASSERT_TRUE(f); std::fclose(f); }
    const auto claim = RunningCopy::claim(folder);
    EXPECT_FALSE(claim.first);
    EXPECT_FALSE(claim.otherRuns);
    EXPECT_FALSE(claim.error.empty());
}

} // namespace
} // namespace veln::linux_platform
