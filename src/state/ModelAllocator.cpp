#include "state/ModelAllocator.h"

#include "platform/Platform.h"
#include "platform/SystemInfo.h"

#include <cstdio>

namespace veln::ModelAllocator {
namespace {

// Memory left to the rest of the system before any tier counts.
constexpr double kHeadroomGB = 5.0;
constexpr double kBytesPerGB = 1024.0 * 1024.0 * 1024.0;

int rank(ModelChoice choice)
{
    return static_cast<int>(choice);
}

// Free memory above the headroom needed to pick a tier afresh.
double freshThreshold(ModelChoice choice)
{
    switch (choice) {
    case ModelChoice::drume: return 8.0;
    case ModelChoice::varo: return 5.0;
    case ModelChoice::zuvo: return 3.0;
    }
    return 3.0;
}

// Free memory above the headroom needed to move up to a tier from a smaller loaded one.
std::optional<double> upgradeThreshold(ModelChoice choice)
{
    switch (choice) {
    case ModelChoice::drume: return 10.0;
    case ModelChoice::varo: return 7.0;
    case ModelChoice::zuvo: return std::nullopt;
    }
    return std::nullopt;
}

ModelChoice freshPick(ModelChoice ceiling, double excess, std::optional<ModelChoice> below)
{
    for (ModelChoice tier : order) {
        if (rank(tier) > rank(ceiling) || (below && rank(tier) >= rank(*below)))
            continue;
        if (excess >= freshThreshold(tier))
            return tier;
    }
    return ModelChoice::zuvo;
}

} // namespace

double availableGB(const SystemInfo& info)
{
    if (const auto bytes = info.availableMemoryBytes())
        return static_cast<double>(*bytes) / kBytesPerGB;
    return physicalGB(info) * 0.5;
}

double availableGB()
{
    return availableGB(*Platform::current().systemInfo);
}

double physicalGB(const SystemInfo& info)
{
    return static_cast<double>(info.physicalMemoryBytes()) / kBytesPerGB;
}

ModelChoice bestTier(ModelChoice ceiling, double available, std::optional<ModelChoice> current)
{
    const double excess = available - kHeadroomGB;
    if (!current || rank(*current) > rank(ceiling))
        return freshPick(ceiling, excess, std::nullopt);
    for (ModelChoice tier : order) {
        if (rank(tier) > rank(ceiling) || rank(tier) <= rank(*current))
            continue;
        const auto needed = upgradeThreshold(tier);
        if (needed && excess >= *needed)
            return tier;
    }
    if (available >= kHeadroomGB)
        return *current;
    return freshPick(ceiling, excess, current);
}

std::string summary(ModelChoice ceiling, const SystemInfo& info)
{
    const double free = availableGB(info);
    const auto best = bestTier(ceiling, free, std::nullopt);
    char figures[64];
    std::snprintf(figures, sizeof figures, "RAM %.1f/%.1f GB free", free, physicalGB(info));
    return std::string(figures) + " \u2192 " + std::string(toString(best)) + " (ceiling "
        + std::string(toString(ceiling)) + ")";
}

std::string summary(ModelChoice ceiling)
{
    return summary(ceiling, *Platform::current().systemInfo);
}

} // namespace veln::ModelAllocator
