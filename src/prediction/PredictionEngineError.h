// Why a model load of the llama.cpp engine failed, with the text the model state shows.
// Plain value; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veln {

struct PredictionEngineError {
    enum class Kind { modelNotFound, loadFailed };

    Kind kind;
    // The tier's GGUF file name (modelNotFound) or the path that was loaded (loadFailed).
    std::string detail;

    std::string description() const;
    bool operator==(const PredictionEngineError&) const = default;
};

std::string_view toString(PredictionEngineError::Kind kind);
std::optional<PredictionEngineError::Kind> predictionEngineErrorKindFromString(std::string_view name);

} // namespace veln
