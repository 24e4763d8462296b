// One harness run in a test: the virtual-clock main loop, a working directory and a temporary
// folder of its own, the run's standard output and error in buffers, and the scripted engine.
#pragma once

#include "base/Environment.h"
#include "eval/HarnessSetup.h"
#include "eval/ScriptedHarnessEngine.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "support/SharedInstances.h"
#include "support/TempDir.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace veln::test {

class HarnessFixture {
public:
    explicit HarnessFixture(std::shared_ptr<Platform> platform = sim::SimPlatform::make())
        : m_platform(std::move(platform))
    {
        engine->clock = loop.clock;
    }
    ~HarnessFixture() { resetSharedInstances(); }

    HarnessSetup setup()
    {
        HarnessSetup s;
        s.out = &out;
        s.err = &err;
        s.workingDirectory = work.path();
        s.makeEngine = ScriptedHarnessEngine::factory(engine);
        return s;
    }

    // The environment a run sees: `variables` plus a private temporary folder.
    std::map<std::string, std::string> environment(std::map<std::string, std::string> variables) const
    {
        variables["TMPDIR"] = temp.path().string();
        return variables;
    }

    // Runs `run` under the environment until it answers; the status, or nothing when it never did.
    using Run = std::function<void(HarnessSetup, std::function<void(std::int32_t)>)>;
    std::optional<std::int32_t> run(const Run& harness, std::map<std::string, std::string> variables,
                                    HarnessSetup customSetup = {})
    {
        Environment::Override env(environment(std::move(variables)));
        std::optional<std::int32_t> status;
        harness(customSetup.out ? customSetup : setup(), [&](std::int32_t s) { status = s; });
        EXPECT_TRUE(loop.loop.runUntil([&] { return status.has_value(); }, Millis(60000))) << "the run never ended";
        loop.loop.runPending();
        return status;
    }

    std::filesystem::path write(const std::string& relative, const std::string& bytes) const
    {
        const auto path = work.path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string read(const std::string& relative) const
    {
        std::ifstream in(work.path() / relative, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    bool exists(const std::string& relative) const { return std::filesystem::exists(work.path() / relative); }

    bool tempIsEmpty() const
    {
        return std::filesystem::directory_iterator(temp.path()) == std::filesystem::directory_iterator();
    }

    TestLoop loop;
    TempDir work;
    TempDir temp;
    std::ostringstream out;
    std::ostringstream err;
    std::shared_ptr<ScriptedHarnessState> engine = std::make_shared<ScriptedHarnessState>();

private:
    std::shared_ptr<Platform> m_platform;
    ScopedPlatform m_installed{m_platform};
};

} // namespace veln::test
