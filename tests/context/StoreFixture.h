// A fixture for the context stores: a main loop on a virtual clock, a simulated platform, a fresh
// temporary home for the support and log folders, and fresh shared stores.
#pragma once

#include "base/DebugLog.h"
#include "base/Environment.h"
#include "base/Uuid.h"
#include "context/ActivityStream.h"
#include "context/BehaviorStore.h"
#include "context/CaptureLog.h"
#include "context/ContextStore.h"
#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "support/FileFormatPlatform.h"
#include "support/TestLoop.h"
#include "support/SharedInstances.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace veln::test {

class StoreFixture : public ::testing::Test {
protected:
    explicit StoreFixture(bool debugTap = false)
        : m_root(std::filesystem::temp_directory_path() / ("veln-context-" + Uuid::make()))
    {
        std::map<std::string, std::string> variables{{"HOME", m_root.string()},
                                                     {"XDG_DATA_HOME", (m_root / "data").string()},
                                                     {"XDG_STATE_HOME", (m_root / "state").string()}};
        if (debugTap)
            variables["TARNO_DEBUG_TAP"] = "";
        m_environment.emplace(std::move(variables));
        resetTarnoDebugEnabled();
        resetShared();
    }

    ~StoreFixture() override
    {
        resetShared();
        m_environment.reset();
        resetTarnoDebugEnabled();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    static void resetShared()
    {
        test::resetSharedInstances();
    }

    std::filesystem::path eventsFile() const { return m_root / "data" / "Tarno" / "events.jsonl"; }
    std::filesystem::path logFolder() const { return m_root / "state" / "Veln" / "logs"; }

    void advance(double seconds)
    {
        loop.clock->advance(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(seconds)));
    }

    static std::string readFile(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static void writeFile(const std::filesystem::path& path, const std::string& bytes)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    static std::vector<std::string> lines(const std::string& bytes)
    {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (start < bytes.size()) {
            std::size_t end = bytes.find('\n', start);
            if (end == std::string::npos)
                end = bytes.size();
            out.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

    static unsigned mode(const std::filesystem::path& path)
    {
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return 0;
        return st.st_mode & 0777;
    }

    TestLoop loop;
    ScopedPlatform platform{test::simulatedPlatformReadingFiles()};

private:
    std::filesystem::path m_root;
    std::optional<Environment::Override> m_environment;
};

} // namespace veln::test
