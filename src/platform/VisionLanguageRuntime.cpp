#include "platform/VisionLanguageRuntime.h"

#include <array>

namespace veln {
namespace {

using Kind = VisionRuntimeError::Kind;

constexpr std::array kKinds = {Kind::notListed,   Kind::modelFileMissing, Kind::manifestUnreadable,
                               Kind::loadFailed,  Kind::superseded,       Kind::imageUnsupported,
                               Kind::imageUnreadable, Kind::generationFailed};

} // namespace

std::string VisionRuntimeError::description() const
{
    switch (kind) {
    case Kind::notListed: return "No local model file is listed for " + detail + " in vision-models.json.";
    case Kind::modelFileMissing: return "The model file " + detail + " is missing.";
    case Kind::manifestUnreadable: return "vision-models.json cannot be read: " + detail + ".";
    case Kind::loadFailed: return "llama.cpp failed to load " + detail + ".";
    case Kind::superseded: return "The model load was replaced by a load of another model.";
    case Kind::imageUnsupported: return "This model cannot read images: it has no image projector.";
    case Kind::imageUnreadable: return "The image " + detail + " cannot be read.";
    case Kind::generationFailed: return "The model failed to generate: " + detail + ".";
    }
    return detail;
}

std::string_view toString(VisionRuntimeError::Kind kind)
{
    switch (kind) {
    case Kind::notListed: return "notListed";
    case Kind::modelFileMissing: return "modelFileMissing";
    case Kind::manifestUnreadable: return "manifestUnreadable";
    case Kind::loadFailed: return "loadFailed";
    case Kind::superseded: return "superseded";
    case Kind::imageUnsupported: return "imageUnsupported";
    case Kind::imageUnreadable: return "imageUnreadable";
    case Kind::generationFailed: return "generationFailed";
    }
    return "generationFailed";
}

std::optional<VisionRuntimeError::Kind> visionRuntimeErrorKindFromString(std::string_view name)
{
    for (const Kind kind : kKinds) {
        if (toString(kind) == name)
            return kind;
    }
    return std::nullopt;
}

} // namespace veln
