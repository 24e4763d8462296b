// Runs an outside program and waits for it: an argument vector handed straight to the program
// (never a shell), optional text on its standard input, a time-out that ends it (SIGTERM, then
// SIGKILL) or, for a launcher, only stops the wait, and standard output and error captured up to
// a limit. Linux uses posix_spawn; the simulation answers scripted results. run() blocks its caller and is safe from any thread, so
// callers keep it off the main thread unless the wait is part of the design.
#pragma once

#include "base/Clock.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

struct ProcessRequest {
    // An absolute path: no search of PATH, so nothing earlier on it can stand in for the program.
    std::string executable;
    // The arguments after the program's own name, passed as they are.
    std::vector<std::string> arguments;
    // Written to standard input, which is then closed; without it standard input is empty.
    std::optional<std::string> input;
    // Zero waits for as long as the program runs.
    Millis timeout{30000};
    // After the time-out the program gets SIGTERM, and SIGKILL when it is still there this later.
    Millis killGrace{2000};
    // Bytes kept of each of standard output and standard error; the rest is read and dropped.
    std::size_t outputLimit = 1 << 20;
    // A program that starts another one meant to stay, and may wait for it: xdg-open runs the
    // browser it starts in its own place on some desktops, until the browser is closed. Nothing
    // it started may end with the wait: its output goes to /dev/null rather than into pipes that
    // close when the wait ends, and the time-out only ends the wait (timedOut), ending nothing;
    // the program is reaped whenever it ends.
    bool launcher = false;
};

enum class ProcessError {
    // The program could not be started (missing, not executable, not an absolute path).
    launchFailed,
    // It ran past its time-out and was ended (a launcher: left running).
    timedOut,
    // Pipes or waiting failed; what was captured so far is kept.
    ioFailed,
};

std::string_view toString(ProcessError error);
std::optional<ProcessError> processErrorFromString(std::string_view name);
std::string_view description(ProcessError error);

struct ProcessResult {
    std::optional<ProcessError> error;
    // The errno behind launchFailed or ioFailed.
    int osError = 0;
    // Set when the program exited on its own terms.
    std::optional<int> exitCode;
    // Set when a signal ended it (including ours after a time-out).
    std::optional<int> signal;
    std::string standardOutput;
    std::string standardError;
    bool outputTruncated = false;
    bool errorTruncated = false;

    // Started, finished in time, and exited with status 0.
    bool succeeded() const { return !error && exitCode == 0; }
};

class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    virtual ProcessResult run(const ProcessRequest& request) = 0;
    // Whether `executable` would start here: lets a caller choose another route instead of
    // asking for a program this system does not have.
    virtual bool canRun(const std::string& executable) const = 0;
};

} // namespace veln
