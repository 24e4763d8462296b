#include "platform/linux/PosixProcessRunner.h"
#include "platform/sim/ScriptedProcessRunner.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <poll.h>
#include <unistd.h>

namespace veln {
namespace {

using linux_platform::PosixProcessRunner;

ProcessRequest command(std::string executable, std::vector<std::string> arguments)
{
    ProcessRequest request;
    request.executable = std::move(executable);
    request.arguments = std::move(arguments);
    request.timeout = Millis(20000);
    return request;
}

TEST(PosixProcessRunnerTest, RunsProgramsWithArgumentsInputAndStatus)
{
    struct Case {
        const char* name;
        ProcessRequest request;
        std::string out;
        std::string err;
        int exitCode;
    };
    ProcessRequest cat = command("/bin/cat", {});
    cat.input = "line one\nline two";
    ProcessRequest emptyInput = command("/bin/cat", {});
    emptyInput.input = "";
    const Case cases[] = {
        {"arguments are not parsed by a shell", command("/bin/echo", {"a b", "$(id)", "*", ";", "'q'"}),
         "a b $(id) * ; 'q'\n", "", 0},
        {"input reaches the program", cat, "line one\nline two", "", 0},
        {"empty input", emptyInput, "", "", 0},
        {"no input means end of file at once", command("/bin/cat", {}), "", "", 0},
        {"standard error and status", command("/bin/sh", {"-c", "echo oops >&2; echo out; exit 3"}), "out\n",
         "oops\n", 3},
    };
    PosixProcessRunner runner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult result = runner.run(c.request);
        EXPECT_FALSE(result.error) << toString(*result.error);
        EXPECT_EQ(result.standardOutput, c.out);
        EXPECT_EQ(result.standardError, c.err);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_FALSE(result.signal);
        EXPECT_EQ(result.succeeded(), c.exitCode == 0);
    }
}

TEST(PosixProcessRunnerTest, ProgramsThatCannotStartFailToLaunch)
{
    test::TempDir dir;
    std::ofstream(dir / "script") << "#!/bin/sh\necho hi\n";
    struct Case {
        const char* name;
        std::string executable;
        int osError;
    };
    const Case cases[] = {
        {"missing", "/nonexistent/veln-tool", ENOENT},
        {"relative name, no PATH search", "echo", EINVAL},
        {"empty", "", EINVAL},
        {"not executable", (dir / "script").string(), EACCES},
    };
    PosixProcessRunner runner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult result = runner.run(command(c.executable, {}));
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, ProcessError::launchFailed);
        EXPECT_EQ(result.osError, c.osError);
        EXPECT_FALSE(result.exitCode);
        EXPECT_FALSE(result.succeeded());
        EXPECT_FALSE(runner.canRun(c.executable)) << "a program that cannot start is not offered";
    }
    EXPECT_TRUE(runner.canRun("/bin/sh"));
}

TEST(PosixProcessRunnerTest, ATimeOutEndsTheProgramAndWhatItStarted)
{
    struct Case {
        const char* name;
        ProcessRequest request;
        int signal;
    };
    ProcessRequest sleeper = command("/bin/sleep", {"30"});
    sleeper.timeout = Millis(200);
    // Ignores SIGTERM, and so does the sleep it starts: only SIGKILL to the group ends both.
    ProcessRequest stubborn = command("/bin/sh", {"-c", "trap '' TERM; /bin/sleep 30; echo never"});
    // Long enough for the shell to set its trap even on a loaded machine.
    stubborn.timeout = Millis(1500);
    stubborn.killGrace = Millis(200);
    const Case cases[] = {
        {"SIGTERM", sleeper, SIGTERM},
        {"SIGKILL after the grace", stubborn, SIGKILL},
    };
    PosixProcessRunner runner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessResult result = runner.run(c.request);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(*result.error, ProcessError::timedOut);
        EXPECT_EQ(result.signal, c.signal);
        EXPECT_FALSE(result.exitCode);
        EXPECT_EQ(result.standardOutput, "");
    }
}

// Whether a process still runs, or at least has not been reaped (a zombie still answers).
bool exists(pid_t pid)
{
    return ::kill(pid, 0) == 0;
}

std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Polls `ready` until it holds; false after `limit`.
template <typename Ready>
bool within(std::chrono::milliseconds limit, Ready ready)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        ::poll(nullptr, 0, 20);
    }
    return true;
}

TEST(PosixProcessRunnerTest, ALaunchersTimeOutEndsOnlyTheWaitAndWhatItStartedGoesOn)
{
    test::TempDir dir;
    const auto launcherPid = dir / "launcher.pid";
    const auto browserPid = dir / "browser.pid";
    const auto pages = dir / "pages";
    // As xdg-open does where it runs the browser itself: it waits on it. The browser writes to
    // its output all along, which must not end it once nobody reads what a pipe would carry.
    ProcessRequest launcher = command(
        "/bin/sh", {"-c", "echo $$ > \"$0\"; (while echo page; do echo page >> \"$2\"; sleep 0.05; done) & echo $! > \"$1\"; wait",
                    launcherPid.string(), browserPid.string(), pages.string()});
    launcher.launcher = true;
    // Long enough for the shell to write its files even on a loaded machine.
    launcher.timeout = Millis(1500);
    PosixProcessRunner runner;
    const ProcessResult result = runner.run(launcher);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, ProcessError::timedOut);
    EXPECT_FALSE(result.signal) << "nothing was sent to it";
    EXPECT_EQ(result.standardOutput, "") << "a launcher's output is not captured";

    const pid_t shell = std::stoi(readAll(launcherPid));
    const pid_t browser = std::stoi(readAll(browserPid));
    const auto written = readAll(pages).size();
    // Pages written after the wait ended: the browser goes on, and so does what waits on it.
    EXPECT_TRUE(within(std::chrono::milliseconds(10000), [&] { return readAll(pages).size() >= written + 3 * 5; }));
    EXPECT_TRUE(exists(browser));
    EXPECT_TRUE(exists(shell));

    // Once the browser is closed the launcher ends, and is reaped rather than left a zombie.
    ::kill(browser, SIGKILL);
    EXPECT_TRUE(within(std::chrono::milliseconds(10000), [&] { return !exists(shell); }));
}

TEST(PosixProcessRunnerTest, OutputBeyondTheCapIsDroppedWithoutBlockingTheProgram)
{
    PosixProcessRunner runner;
    ProcessRequest big = command("/usr/bin/head", {"-c", "3000000", "/dev/zero"});
    big.outputLimit = 1000;
    ProcessResult result = runner.run(big);
    EXPECT_TRUE(result.succeeded()) << (result.error ? toString(*result.error) : "");
    EXPECT_EQ(result.standardOutput.size(), 1000u);
    EXPECT_TRUE(result.outputTruncated);
    EXPECT_FALSE(result.errorTruncated);

    // Exactly at the cap nothing is lost.
    ProcessRequest exact = command("/usr/bin/head", {"-c", "1000", "/dev/zero"});
    exact.outputLimit = 1000;
    ProcessResult atCap = runner.run(exact);
    EXPECT_EQ(atCap.standardOutput.size(), 1000u);
    EXPECT_FALSE(atCap.outputTruncated);
}

TEST(PosixProcessRunnerTest, LargeInputAndOutputFlowTogetherWithoutDeadlock)
{
    PosixProcessRunner runner;
    std::string input;
    for (int i = 0; input.size() < (2u << 20); ++i)
        input += "line " + std::to_string(i) + "\n";
    ProcessRequest cat = command("/bin/cat", {});
    cat.input = input;
    cat.outputLimit = 4u << 20;
    ProcessResult result = runner.run(cat);
    ASSERT_TRUE(result.succeeded());
    EXPECT_TRUE(result.standardOutput == input);
}

TEST(PosixProcessRunnerTest, AProgramThatIgnoresItsInputOrLeavesAChildBehindStillReturns)
{
    PosixProcessRunner runner;
    ProcessRequest ignores = command("/bin/true", {});
    ignores.input = std::string(4u << 20, 'x');
    EXPECT_TRUE(runner.run(ignores).succeeded());

    // The background sleep keeps the output pipe open; the wait ends with the program itself.
    ProcessRequest detached = command("/bin/sh", {"-c", "/bin/sleep 5 & echo done"});
    detached.timeout = Millis(10000);
    ProcessResult result = runner.run(detached);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, "done\n");
}

TEST(ScriptedProcessRunnerTest, AnswersScriptedProgramsAndRecordsRequests)
{
    sim::ScriptedProcessRunner runner;
    runner.answer("/usr/bin/osascript", "Title\nhttps://example.com\n");
    runner.on("/usr/bin/defaults", [](const ProcessRequest& request) {
        ProcessResult result;
        result.exitCode = request.arguments.size() == 5 ? 0 : 1;
        result.standardError = std::string(50, 'e');
        return result;
    });

    ProcessRequest script = command("/usr/bin/osascript", {"-e", "tell app"});
    EXPECT_EQ(runner.run(script).standardOutput, "Title\nhttps://example.com\n");
    ProcessRequest defaults =
        command("/usr/bin/defaults", {"write", "-g", "NSAutomaticInlinePredictionEnabled", "-bool", "false"});
    defaults.outputLimit = 10;
    ProcessResult written = runner.run(defaults);
    EXPECT_TRUE(written.succeeded());
    EXPECT_EQ(written.standardError.size(), 10u);
    EXPECT_TRUE(written.errorTruncated);
    ProcessResult missing = runner.run(command("/usr/bin/nothing", {}));
    EXPECT_EQ(missing.error, ProcessError::launchFailed);

    auto requests = runner.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].arguments[2], "NSAutomaticInlinePredictionEnabled");
}

} // namespace
} // namespace veln
