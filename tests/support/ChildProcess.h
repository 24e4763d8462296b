// Runs a program as a child process for tests that check a whole process: exactly the given
// environment (nothing inherited), a working directory, empty standard input, standard output and
// error captured, optionally fewer processors, and a real-time limit after which the child is
// killed. Blocks the calling thread until the child has ended.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veln::test {

// `processors` above 0 lets the child run on only that many of the processors this process may use
// (so a child that starts a thread per processor stays small on a shared machine).
struct ChildResult {
    // Set when the child exited on its own; empty when it was killed or could not start.
    std::optional<int> exitCode;
    bool timedOut = false;
    std::string out;
    std::string err;
};

// A program that runs until it is told to end: `signal` is sent to it once its standard output
// holds `outputHas` (what it prints when it is ready), then it is waited for as any other.
struct ChildInterrupt {
    std::string outputHas;
    int signal = SIGINT; // as Ctrl-C in a terminal
};

ChildResult runChild(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                     const std::map<std::string, std::string>& environment, const std::filesystem::path& workingDirectory,
                     std::chrono::milliseconds timeout = std::chrono::milliseconds(120000), int processors = 0,
                     const std::optional<ChildInterrupt>& interrupt = std::nullopt);

} // namespace veln::test
