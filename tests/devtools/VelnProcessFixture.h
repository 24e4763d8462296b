// The application binary as a whole process for the tests of the launch modes and of the command
// line: a private home and working folder, nothing in the environment but what a mode needs, the
// tiny deterministic model through TARNO_GGUF, and two processors so that the engines compute on
// one thread.
#pragma once

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TinyModels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace veln::test {

class VelnProcessFixture : public ::testing::Test {
protected:
    ChildResult runVeln(std::map<std::string, std::string> variables, const std::vector<std::string>& arguments = {},
                        const std::optional<ChildInterrupt>& interrupt = std::nullopt)
    {
        std::filesystem::create_directories(home.path() / "tmp");
        std::map<std::string, std::string> env = {
            {"PATH", "/usr/bin:/bin"},
            {"HOME", home.path().string()},
            {"XDG_DATA_HOME", (home.path() / "data").string()},
            {"XDG_CONFIG_HOME", (home.path() / "config").string()},
            {"XDG_STATE_HOME", (home.path() / "state").string()},
            {"TMPDIR", (home.path() / "tmp").string()},
            {"TARNO_GGUF", TinyModels::kDeterministicPath},
        };
        for (auto& [name, value] : variables)
            env[name] = value;
        auto result = runChild(VELN_BINARY, arguments, env, work.path(), std::chrono::milliseconds(240000), 2, interrupt);
        EXPECT_FALSE(result.timedOut);
        return result;
    }

    TempDir home;
    TempDir work;
};

} // namespace veln::test
