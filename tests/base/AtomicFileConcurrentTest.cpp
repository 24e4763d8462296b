#include "base/AtomicFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace veln {
namespace {

namespace fs = std::filesystem;

TEST(AtomicFileConcurrentTest, RacingWritersLeaveOneWholeVersionAndNoTemps)
{
    test::TempDir dir;
    const fs::path file = dir / "store.json";
    std::vector<std::string> versions;
    for (int i = 0; i < 4; ++i)
        versions.push_back(std::string(20000 + i * 1000, static_cast<char>('a' + i)));

    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    for (const auto& version : versions) {
        writers.emplace_back([&, version] {
            for (int round = 0; round < 25; ++round) {
                if (AtomicFile::atomicWrite(file, version))
                    ++failures;
                auto read = AtomicFile::read(file, 1 << 20);
                if (read.status != AtomicFile::ReadStatus::ok
                    || std::find(versions.begin(), versions.end(), read.bytes) == versions.end())
                    ++failures;
            }
        });
    }
    for (auto& writer : writers)
        writer.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AtomicFileConcurrentTest, RacingAppendersNeverInterleaveLines)
{
    test::TempDir dir;
    const fs::path file = dir / "events.jsonl";
    std::vector<std::thread> appenders;
    for (int t = 0; t < 4; ++t) {
        appenders.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                ASSERT_FALSE(AtomicFile::appendSecure(
                    file, std::to_string(t) + ":" + std::to_string(i) + std::string(500, 'x')));
        });
    }
    for (auto& appender : appenders)
        appender.join();

    std::ifstream in(file);
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    ASSERT_EQ(lines.size(), 400u);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 100; ++i)
            EXPECT_TRUE(lines.count(std::to_string(t) + ":" + std::to_string(i) + std::string(500, 'x')));
}

} // namespace
} // namespace veln
