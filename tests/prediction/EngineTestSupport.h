// Helpers for tests of the prediction engine: awaiting a reply on the test's main loop, a private
// models folder, and streams collected into a list.
#pragma once

#include "base/CallError.h"
#include "base/MainLoop.h"
#include "base/Result.h"
#include "base/Uuid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace veln::test {

// The reply of one awaited call; wait() runs the main loop until it arrived.
template <typename T>
class Reply {
public:
    auto handler()
    {
        return [this](Result<T, CallError> outcome) { m_outcome.emplace(std::move(outcome)); };
    }
    bool arrived() const { return m_outcome.has_value(); }
    // Fails the test (instead of hanging) when no reply comes within the time-out.
    const Result<T, CallError>& wait(MainLoop& loop)
    {
        EXPECT_TRUE(loop.runUntil([this] { return arrived(); }, Millis(20000))) << "no reply from the engine";
        if (!m_outcome)
            m_outcome.emplace(CallError::withdrawn);
        return *m_outcome;
    }
    T value(MainLoop& loop)
    {
        const auto& outcome = wait(loop);
        EXPECT_TRUE(outcome.ok()) << "the call was " << (outcome.ok() ? "" : toString(outcome.error()));
        return outcome.ok() ? outcome.value() : T{};
    }

private:
    std::optional<Result<T, CallError>> m_outcome;
};

struct CollectedStream {
    std::vector<std::string> elements;
    int finished = 0;
};

class TempFolder {
public:
    TempFolder() : path(std::filesystem::temp_directory_path() / ("veln-engine-" + Uuid::make()))
    {
        std::filesystem::create_directories(path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path write(const std::string& name, std::size_t bytes) const
    {
        const auto file = path / name;
        std::ofstream out(file, std::ios::binary);
        out << std::string(bytes, 'x');
        return file;
    }

    std::filesystem::path path;
};

} // namespace veln::test
