// System facts a test sets: memory, brand, processor and performance-core counts. The defaults
// describe a 16 GB machine with 8 GB available, 10 processors, no performance-core figure, the
// system's own inline predictions, access granted by name, shortcuts written in symbols and the
// simulated desktop. Safe from any thread.
#pragma once

#include "platform/SystemInfo.h"

#include <mutex>

namespace veln::sim {

class SimulatedSystemInfo final : public SystemInfo {
public:
    struct Figures {
        std::uint64_t physicalMemoryBytes = 16ull << 30;
        std::optional<std::uint64_t> availableMemoryBytes = 8ull << 30;
        std::string cpuBrand = "Simulated CPU";
        int processorCount = 10;
        std::optional<int> performanceCoreCount;
        // The simulated machine is the one the system was designed on, which has the feature,
        // grants access by name and writes shortcuts with its symbols.
        bool systemInlinePrediction = true;
        bool accessGrantedByName = true;
        KeyNotation keyNotation = KeyNotation::symbols;
        DesktopChoice::Desktop desktop = DesktopChoice::Desktop::simulated;
        // Unknown unless a test sets it.
        std::optional<ProcessorUse> processorUse = std::nullopt;
    };

    SimulatedSystemInfo() = default;
    explicit SimulatedSystemInfo(Figures figures) : m_figures(std::move(figures)) {}

    void setFigures(Figures figures)
    {
        std::lock_guard lock(m_mutex);
        m_figures = std::move(figures);
    }
    Figures figures() const
    {
        std::lock_guard lock(m_mutex);
        return m_figures;
    }

    std::uint64_t physicalMemoryBytes() const override { return figures().physicalMemoryBytes; }
    std::optional<std::uint64_t> availableMemoryBytes() const override
    {
        return figures().availableMemoryBytes;
    }
    std::string cpuBrand() const override { return figures().cpuBrand; }
    int processorCount() const override { return figures().processorCount; }
    std::optional<int> performanceCoreCount() const override { return figures().performanceCoreCount; }
    bool hasSystemInlinePrediction() const override { return figures().systemInlinePrediction; }
    bool grantsAccessByName() const override { return figures().accessGrantedByName; }
    KeyNotation keyNotation() const override { return figures().keyNotation; }
    DesktopChoice::Desktop desktop() const override { return figures().desktop; }
    std::optional<ProcessorUse> processorUse() const override { return figures().processorUse; }

private:
    mutable std::mutex m_mutex;
    Figures m_figures;
};

} // namespace veln::sim
