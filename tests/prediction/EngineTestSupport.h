// Helpers for tests of the prediction engine: awaiting a reply on the test's main loop, a private
// models folder, and streams collected into a list.
#pragma once

#include "prediction/TempFolder.h"
#include "base/CallError.h"
#include "base/MainLoop.h"
#include "base/Result.h"
#include "base/Uuid.h"
#include "capture/TypingContext.h"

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

// A reading of a native field with the caret after `left`.
inline TypingContext typing(std::string left, std::string right = "")
{
    return TypingContext{left, std::int64_t(left.size()), "com.example.app", std::move(right), false};
}

struct CollectedStream {
    std::vector<std::string> elements;
    int finished = 0;
};


} // namespace veln::test
