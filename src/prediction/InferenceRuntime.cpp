#include "prediction/InferenceRuntime.h"

#include "base/Text.h"
#include "platform/Platform.h"
#include "platform/DefaultsStore.h"
#include "platform/SystemInfo.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace veln::InferenceRuntime {
namespace {

std::mutex g_chipMutex;
std::optional<std::string> g_chip;

// The brand up to its first NUL byte, as the system control hands it over, valid UTF-8.
std::string brandText(std::string brand)
{
    if (const auto nul = brand.find('\0'); nul != std::string::npos)
        brand.resize(nul);
    return text::repairUtf8(brand);
}

} // namespace

std::string_view toString(Backend backend)
{
    switch (backend) {
    case Backend::mlx: return "mlx";
    case Backend::llama: return "llama";
    }
    return "llama";
}

std::optional<Backend> backendFromString(std::string_view name)
{
    if (name == "mlx")
        return Backend::mlx;
    if (name == "llama")
        return Backend::llama;
    return std::nullopt;
}

const std::string& chip()
{
    std::lock_guard lock(g_chipMutex);
    if (!g_chip) {
        const auto platform = Platform::installed();
        g_chip = platform && platform->systemInfo ? brandText(platform->systemInfo->cpuBrand()) : "";
    }
    return *g_chip;
}

void resetChip()
{
    std::lock_guard lock(g_chipMutex);
    g_chip.reset();
}

bool mlxUsable(std::string_view brand)
{
    static constexpr std::string_view kM5 = "Apple M5";
    for (auto at = brand.find(kM5); at != std::string_view::npos; at = brand.find(kM5, at + 1)) {
        const auto next = at + kM5.size();
        if (next == brand.size() || brand[next] < '0' || brand[next] > '9')
            return false;
    }
    return true;
}

Backend choose(const std::optional<nlohmann::json>& stored, std::string_view brand)
{
    if (stored && stored->is_string() && stored->get<std::string>() == "mlx" && mlxUsable(brand))
        return Backend::mlx;
    return Backend::llama;
}

Backend selected()
{
    return choose(Platform::current().defaults->get("inferenceBackend"), chip());
}

std::string summary()
{
    const std::string& brand = chip();
    return "backend=" + std::string(toString(selected())) + " \u00B7 chip=" + (brand.empty() ? "?" : brand)
        + " \u00B7 mlxUsable=" + (mlxUsable(brand) ? "true" : "false");
}

} // namespace veln::InferenceRuntime
