// Picks the largest model tier the free memory allows, under the user's ceiling, with hysteresis so
// a loaded tier is not given up or upgraded on small swings. Stateless; any thread (the memory
// figures come from the installed platform's SystemInfo).
#pragma once

#include "state/ModelChoice.h"

#include <array>
#include <optional>
#include <string>

namespace veln {
class SystemInfo;
}

namespace veln::ModelAllocator {

// Every search runs largest first.
inline constexpr std::array<ModelChoice, 3> order{ModelChoice::drume, ModelChoice::varo, ModelChoice::zuvo};

// Free memory in GB (2^30 bytes); half the physical memory when the free figure cannot be read.
double availableGB();
double availableGB(const SystemInfo& info);
double physicalGB(const SystemInfo& info);

// `current` is the tier now loaded (nothing before the first load).
ModelChoice bestTier(ModelChoice ceiling, double availableGB, std::optional<ModelChoice> current);

// "RAM 9.3/16.0 GB free → zuvo (ceiling drume)": the line that ends the "model: …" log line.
std::string summary(ModelChoice ceiling);
std::string summary(ModelChoice ceiling, const SystemInfo& info);

} // namespace veln::ModelAllocator
