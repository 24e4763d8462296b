#include "prediction/ModelTiers.h"

namespace veln::ModelTiers {

std::string_view ggufFileName(ModelChoice choice)
{
    // The names differ in form between tiers (a hyphen after "Qwen3" for zuvo only): they are the
    // names on the hub.
    switch (choice) {
    case ModelChoice::zuvo: return "Qwen3-VL-2B-Instruct-Q8_0.gguf";
    case ModelChoice::varo: return "Qwen3VL-4B-Instruct-Q4_K_M.gguf";
    case ModelChoice::drume: return "Qwen3VL-8B-Instruct-Q4_K_M.gguf";
    }
    return "";
}

std::string_view hubPath(ModelChoice choice)
{
    switch (choice) {
    case ModelChoice::zuvo: return "/ggml-org/Qwen3-VL-2B-Instruct-GGUF/resolve/main/Qwen3-VL-2B-Instruct-Q8_0.gguf";
    case ModelChoice::varo: return "/Qwen/Qwen3-VL-4B-Instruct-GGUF/resolve/main/Qwen3VL-4B-Instruct-Q4_K_M.gguf";
    case ModelChoice::drume: return "/Qwen/Qwen3-VL-8B-Instruct-GGUF/resolve/main/Qwen3VL-8B-Instruct-Q4_K_M.gguf";
    }
    return "";
}

std::string downloadURL(ModelChoice choice, std::string_view hubBase)
{
    while (!hubBase.empty() && hubBase.back() == '/')
        hubBase.remove_suffix(1);
    return std::string(hubBase) + std::string(hubPath(choice));
}

std::string_view mlxModelID(ModelChoice choice)
{
    switch (choice) {
    case ModelChoice::zuvo: return "mlx-community/Qwen3-VL-2B-Instruct-4bit";
    case ModelChoice::varo: return "mlx-community/Qwen3-VL-4B-Instruct-8bit";
    case ModelChoice::drume: return "mlx-community/Qwen3-VL-8B-Instruct-4bit";
    }
    return "";
}

Limits limits(std::optional<ModelChoice> choice)
{
    if (!choice)
        return Limits{12, 22, 2400, 1024};
    switch (*choice) {
    case ModelChoice::zuvo: return Limits{5, 11, 2400, 2048};
    case ModelChoice::varo: return Limits{10, 20, 2400, 2048};
    case ModelChoice::drume: return Limits{12, 29, 4000, 2048};
    }
    return Limits{};
}

} // namespace veln::ModelTiers
