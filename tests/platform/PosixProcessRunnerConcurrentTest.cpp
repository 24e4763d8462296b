#include "platform/linux/PosixProcessRunner.h"

#include <gtest/gtest.h>

#include <thread>

namespace veln {
namespace {

// Runs from several threads at once each wait for their own child and get their own output.
TEST(PosixProcessRunnerConcurrentTest, ParallelRunsKeepTheirOwnOutputAndStatus)
{
    linux_platform::PosixProcessRunner runner;
    std::vector<std::thread> threads;
    std::vector<std::string> outputs(6);
    std::vector<int> codes(6, -1);
    for (int i = 0; i < 6; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                ProcessRequest request;
                request.executable = "/bin/sh";
                request.arguments = {"-c", "echo $0; exit $1", "run" + std::to_string(i), std::to_string(i)};
                ProcessResult result = runner.run(request);
                outputs[static_cast<std::size_t>(i)] = result.standardOutput;
                codes[static_cast<std::size_t>(i)] = result.exitCode.value_or(-1);
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(outputs[static_cast<std::size_t>(i)], "run" + std::to_string(i) + "\n");
        EXPECT_EQ(codes[static_cast<std::size_t>(i)], i);
    }
}

} // namespace
} // namespace veln
