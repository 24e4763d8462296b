// Runs outside programs on Linux with posix_spawn: the argument vector goes straight to the
// program, which runs in its own process group so that a time-out ends everything it started
// (a launcher's time-out ends nothing: a thread of its own reaps it when it ends).
// Stateless; safe from any thread (each run waits for its own child only).
#pragma once

#include "platform/ProcessRunner.h"

#include <filesystem>
#include <string>
#include <vector>

namespace veln::linux_platform {

class PosixProcessRunner final : public ProcessRunner {
public:
    PosixProcessRunner() = default;
    // Stand-ins: a program named like the one asked for (its last path component) found as an
    // executable file in one of these folders, searched in order, runs in its place. Tests put
    // programs here that Linux does not have; the runner the application uses has none, so
    // nothing on the user's PATH can stand in for a program.
    explicit PosixProcessRunner(std::vector<std::filesystem::path> standInFolders);

    ProcessResult run(const ProcessRequest& request) override;
    bool canRun(const std::string& executable) const override;

private:
    std::string resolve(const std::string& executable) const;

    std::vector<std::filesystem::path> m_standInFolders;
};

} // namespace veln::linux_platform
