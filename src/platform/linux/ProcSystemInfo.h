// System facts on Linux: memory from /proc/meminfo (available memory is MemAvailable), the brand
// from the first "model name" of /proc/cpuinfo, the processors this process may run on from its
// affinity mask (processors online from sysconf when that cannot be read). Linux has no
// performance-level count, so performanceCoreCount() answers nothing. The desktop is the simulated
// one until main() tells the one it chose. Any thread.
#pragma once

#include "platform/SystemInfo.h"

#include <atomic>
#include <filesystem>
#include <string_view>
#include <vector>

namespace veln::linux_platform {

class ProcSystemInfo final : public SystemInfo {
public:
    // `procRoot` lets tests point at prepared copies of meminfo and cpuinfo.
    explicit ProcSystemInfo(std::filesystem::path procRoot = "/proc");

    std::uint64_t physicalMemoryBytes() const override;
    std::optional<std::uint64_t> availableMemoryBytes() const override;
    std::string cpuBrand() const override;
    int processorCount() const override;
    std::optional<int> performanceCoreCount() const override;
    // Linux has no system-wide inline predictive text (input methods that predict show their own
    // candidate windows, not text in the field).
    bool hasSystemInlinePrediction() const override { return false; }
    bool grantsAccessByName() const override { return false; }
    KeyNotation keyNotation() const override { return KeyNotation::names; }
    DesktopChoice::Desktop desktop() const override { return m_desktop.load(); }
    void setDesktop(DesktopChoice::Desktop desktop) { m_desktop = desktop; }
    // From /proc/stat (the lines of the processors in this process's affinity mask) and the
    // process's own clock.
    std::optional<ProcessorUse> processorUse() const override;

    // A "Key:   123 kB" line of meminfo, in bytes.
    static std::optional<std::uint64_t> meminfoBytes(std::string_view meminfo, std::string_view key);
    // The value of the first "model name" line, trimmed; empty when there is none.
    static std::string modelName(std::string_view cpuinfo);
    // From /proc/stat: the busy ticks (user, nice, system, irq, softirq and steal) of the
    // processors `counted` names (all of them, the "cpu" line, when it is empty), and
    // procs_running. Nothing when a line it needs is missing or unreadable.
    struct StatFigures {
        std::uint64_t busyTicks = 0;
        int running = 0;
    };
    static std::optional<StatFigures> statFigures(std::string_view stat, const std::vector<int>& counted);

private:
    std::filesystem::path m_procRoot;
    std::atomic<DesktopChoice::Desktop> m_desktop{DesktopChoice::Desktop::simulated};
};

} // namespace veln::linux_platform
