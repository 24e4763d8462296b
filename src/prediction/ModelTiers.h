// The per-tier table of the model tiers beyond their label: GGUF file, hub path, MLX identifier and
// the llama.cpp generation limits, plus the limits of a model loaded by path (no tier). Pure values;
// any thread.
#pragma once

#include "state/ModelChoice.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veln::ModelTiers {

// The model hub every tier downloads from; the downloader takes another base (tests use loopback).
inline constexpr std::string_view defaultHubBase = "https://huggingface.co";

// The file name on the hub and in the models folder, exactly as written there.
std::string_view ggufFileName(ModelChoice choice);
// The path below the hub base, starting with "/".
std::string_view hubPath(ModelChoice choice);
// The hub base (without a trailing "/") followed by hubPath().
std::string downloadURL(ModelChoice choice, std::string_view hubBase = defaultHubBase);
std::string_view mlxModelID(ModelChoice choice);

struct Limits {
    int wordCap = 12;
    int newTokenLimit = 22;
    // Characters of text before the caret kept in the prompt.
    std::size_t promptWindow = 2400;
    std::uint32_t contextSize = 1024;
};

// The tier's limits; nothing means a model loaded by path.
Limits limits(std::optional<ModelChoice> choice);

} // namespace veln::ModelTiers
