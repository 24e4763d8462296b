#include "prediction/PredictionEngineError.h"

namespace veln {

std::string PredictionEngineError::description() const
{
    switch (kind) {
    case Kind::modelNotFound:
        return "GGUF model '" + detail + "' not found in Tarno/Models and TARNO_GGUF is unset/invalid.";
    case Kind::loadFailed:
        return "llama.cpp failed to load GGUF at " + detail + ".";
    }
    return detail;
}

std::string_view toString(PredictionEngineError::Kind kind)
{
    switch (kind) {
    case PredictionEngineError::Kind::modelNotFound: return "modelNotFound";
    case PredictionEngineError::Kind::loadFailed: return "loadFailed";
    }
    return "loadFailed";
}

std::optional<PredictionEngineError::Kind> predictionEngineErrorKindFromString(std::string_view name)
{
    if (name == "modelNotFound")
        return PredictionEngineError::Kind::modelNotFound;
    if (name == "loadFailed")
        return PredictionEngineError::Kind::loadFailed;
    return std::nullopt;
}

} // namespace veln
