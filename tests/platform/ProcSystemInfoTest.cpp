#include "platform/linux/ProcSystemInfo.h"
#include "platform/sim/SimulatedSystemInfo.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include <sched.h>

namespace veln {
namespace {

using linux_platform::ProcSystemInfo;

TEST(ProcSystemInfoTest, ReadsMeminfoFieldsInBytes)
{
    const std::string meminfo = "MemTotal:       16318504 kB\n"
                                "MemFree:         1021400 kB\n"
                                "MemAvailable:    9793388 kB\n"
                                "MemTotalX:             7 kB\n"
                                "HugePages_Total:       4\n"
                                "Broken:              abc kB\n"
                                "Weird:                12 MB\n";
    struct Case {
        const char* key;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"MemTotal", 16318504ull * 1024},
        {"MemAvailable", 9793388ull * 1024},
        {"MemTotalX", 7ull * 1024},
        {"HugePages_Total", 4},
        {"Broken", std::nullopt},
        {"Weird", std::nullopt},
        {"Mem", std::nullopt},
        {"SwapTotal", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ProcSystemInfo::meminfoBytes(meminfo, c.key), c.expected);
    }
    EXPECT_EQ(ProcSystemInfo::meminfoBytes("MemTotal: 99999999999999999999 kB\n", "MemTotal"),
              std::nullopt);
}

TEST(ProcSystemInfoTest, TakesTheFirstModelNameAsTheBrand)
{
    struct Case {
        const char* name;
        std::string cpuinfo;
        std::string expected;
    };
    const Case cases[] = {
        {"x86", "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel\t\t: 154\n"
                "model name\t: 12th Gen Intel(R) Core(TM) i7-1260P\n\nprocessor\t: 1\n"
                "model name\t: second entry\n",
         "12th Gen Intel(R) Core(TM) i7-1260P"},
        {"no model name (some ARM boards)", "processor\t: 0\nBogoMIPS\t: 48.00\n", ""},
        {"carriage returns and blanks", "model name :   Apple M5 Pro  \r\n", "Apple M5 Pro"},
        {"control bytes and broken UTF-8", std::string("model name\t: A\x01" "B\xff" "C\n"), "A?B\xef\xbf\xbd" "C"},
        {"UTF-8 kept", "model name\t: Caf\xc3\xa9 CPU\n", "Caf\xc3\xa9 CPU"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProcSystemInfo::modelName(c.cpuinfo), c.expected);
    }
}

TEST(ProcSystemInfoTest, ReadsTheFilesUnderItsRoot)
{
    test::TempDir root;
    std::ofstream(root / "meminfo") << "MemTotal: 2048 kB\nMemAvailable: 1024 kB\n";
    std::ofstream(root / "cpuinfo") << "model name\t: Test CPU\n";

    ProcSystemInfo info(root.path());
    EXPECT_EQ(info.physicalMemoryBytes(), 2048u * 1024);
    EXPECT_EQ(info.availableMemoryBytes(), 1024u * 1024);
    EXPECT_EQ(info.cpuBrand(), "Test CPU");
}

TEST(ProcSystemInfoTest, MissingFilesGiveNoAvailableMemoryAndAnEmptyBrand)
{
    test::TempDir root;
    ProcSystemInfo info(root.path());
    EXPECT_EQ(info.availableMemoryBytes(), std::nullopt);
    EXPECT_EQ(info.cpuBrand(), "");
    // The installed memory still comes from the system configuration.
    EXPECT_GT(info.physicalMemoryBytes(), 0u);
}

TEST(ProcSystemInfoTest, TheRealMachineAnswersPlausibleFigures)
{
    ProcSystemInfo info;
    const auto physical = info.physicalMemoryBytes();
    EXPECT_GT(physical, 64ull << 20);
    ASSERT_TRUE(info.availableMemoryBytes());
    EXPECT_LE(*info.availableMemoryBytes(), physical);
    EXPECT_GE(info.processorCount(), 1);
    EXPECT_EQ(info.performanceCoreCount(), std::nullopt);
}

TEST(ProcSystemInfoTest, ProcessorsAreThoseThisProcessMayRunOn)
{
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (!CPU_ISSET(first, &saved))
        ++first;
    // Restricted to one processor (as taskset or a container's cpuset would), the count follows.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const int restricted = ProcSystemInfo().processorCount();
    ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(restricted, 1);
    EXPECT_EQ(ProcSystemInfo().processorCount(), CPU_COUNT(&saved));
}

TEST(ProcSystemInfoTest, BusyTicksAreCountedOnTheProcessorsThisProcessMayRunOn)
{
    const std::string stat = "cpu  100 5 20 9000 40 1 2 3 7 0\n"
                             "cpu0 60 5 10 4000 20 1 1 2 7 0\n"
                             "cpu1 40 0 10 5000 20 0 1 1 0 0\n"
                             "intr 123 0 0\n"
                             "procs_running 3\n"
                             "procs_blocked 0\n";
    struct Case {
        const char* name;
        std::string stat;
        std::vector<int> counted;
        std::optional<std::uint64_t> busy;
        int running;
    };
    // Busy: user, nice, system, irq, softirq and steal; idle and iowait are not, and guest time is
    // inside user already.
    const Case cases[] = {
        {"the whole machine", stat, {}, 131u, 3},
        {"one processor", stat, {1}, 52u, 3},
        {"both by name", stat, {0, 1}, 131u, 3},
        {"a processor the file does not list", stat, {0, 2}, std::nullopt, 0},
        {"no procs_running line", "cpu  100 5 20 9000 40 1 2 3 7 0\n", {}, std::nullopt, 0},
        {"a line cut short", "cpu  100 5\nprocs_running 1\n", {}, std::nullopt, 0},
        {"nothing", "", {}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto figures = ProcSystemInfo::statFigures(c.stat, c.counted);
        ASSERT_EQ(figures.has_value(), c.busy.has_value());
        if (figures) {
            EXPECT_EQ(figures->busyTicks, *c.busy);
            EXPECT_EQ(figures->running, c.running);
        }
    }
}

TEST(ProcSystemInfoTest, TheProcessorsUseIsReadWithThisProcesssOwnTime)
{
    const ProcSystemInfo info;
    const auto before = info.processorUse();
    ASSERT_TRUE(before);
    // Work of this process's own shows in its own time, and the busy time counts it too.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::optional<SystemInfo::ProcessorUse> after;
    volatile unsigned long spin = 0;
    do {
        for (int i = 0; i < 100000; ++i)
            spin = spin + 1;
        after = info.processorUse();
        ASSERT_TRUE(after);
    } while (after->ownSeconds - before->ownSeconds < 0.05 && std::chrono::steady_clock::now() < giveUp);
    EXPECT_GE(after->ownSeconds - before->ownSeconds, 0.05) << "no own time counted";
    EXPECT_GT(after->at, before->at);
    EXPECT_GE(after->busySeconds - before->busySeconds, 0.03);
    EXPECT_GE(after->runnable, 1) << "the caller itself runs";
}

TEST(SystemInfoTest, PerformanceCoresFallBackToProcessorsMinusTwo)
{
    struct Case {
        const char* name;
        std::optional<int> performanceCores;
        int processors;
        int expected;
    };
    const Case cases[] = {
        {"reported", 12, 16, 12},
        {"unavailable, 4 processors", std::nullopt, 4, 2},
        {"unavailable, 2 processors", std::nullopt, 2, 1},
        {"unavailable, 1 processor", std::nullopt, 1, 1},
        {"reported as zero", 0, 10, 8},
        {"reported negative", -3, 10, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimulatedSystemInfo::Figures figures;
        figures.performanceCoreCount = c.performanceCores;
        figures.processorCount = c.processors;
        sim::SimulatedSystemInfo info(figures);
        EXPECT_EQ(info.performanceCoresOrFallback(), c.expected);
    }
}

} // namespace
} // namespace veln
