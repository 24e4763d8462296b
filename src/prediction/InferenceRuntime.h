// Which backend runs predictions: llama.cpp (PredictionEngine) unless the user default
// "inferenceBackend" is exactly "mlx" on a processor the MLX engine can use. Stateless except the
// processor brand, read once. selected() reads the user defaults: main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace veln::InferenceRuntime {

enum class Backend { mlx, llama };
std::string_view toString(Backend backend);
std::optional<Backend> backendFromString(std::string_view name);

// The processor brand string, read from the installed platform on first use and kept; "" when it
// cannot be read.
const std::string& chip();
// Tests: forget the brand so the next chip() reads it again.
void resetChip();

// False when the brand names an Apple M5-class chip ("Apple M5" not followed by a digit).
bool mlxUsable(std::string_view chip);
// The rule behind selected(): the stored "inferenceBackend" value (nothing when absent) and a chip.
Backend choose(const std::optional<nlohmann::json>& stored, std::string_view chip);
// Read afresh on every call, so a changed user default counts at the next request.
Backend selected();
// "backend=llama · chip=<brand or ?> · mlxUsable=true"
std::string summary();

} // namespace veln::InferenceRuntime
