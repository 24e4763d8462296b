// The vision-language model runtime: loads a model by its hub identifier, reporting progress, and
// answers one user turn (a prompt, optionally with an image file) in a fresh conversation under
// generation parameters. Owned by the engine that uses it; every call blocks and is made on that
// engine's own thread, which is also the only thread that computes with the model. A container is
// used by one thread at a time. Linux runs llama.cpp behind it; the simulation answers scripts.
#pragma once

#include "base/CancellationToken.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veln {

struct VisionRuntimeError {
    enum class Kind {
        notListed,          // detail: the hub identifier
        modelFileMissing,   // detail: the path the listing names
        manifestUnreadable, // detail: why
        loadFailed,         // detail: the path
        superseded,         // a load of another model took its place
        imageUnsupported,   // the model has no image projector
        imageUnreadable,    // detail: the path
        generationFailed,   // detail: what failed
    };

    Kind kind;
    std::string detail;

    std::string description() const;
    bool operator==(const VisionRuntimeError&) const = default;
};

std::string_view toString(VisionRuntimeError::Kind kind);
std::optional<VisionRuntimeError::Kind> visionRuntimeErrorKindFromString(std::string_view name);

// One user turn. The text goes to the model as written, except that when the whole does not fit
// the model's context the runtime drops the beginning of the trimmable range (the text before the
// caret, whose end matters most) until it does.
struct VisionPrompt {
    std::string text;
    std::size_t trimmableOffset = 0;
    std::size_t trimmableLength = 0;

    bool operator==(const VisionPrompt&) const = default;
};

struct VisionGenerationParameters {
    int maxTokens = 24;
    float temperature = 0.3f;
    float topP = 1.0f;
    // Nothing: no repetition penalty.
    std::optional<float> repetitionPenalty;
    // Every image is resized to this before the model sees it.
    int imageWidth = 512;
    int imageHeight = 512;

    bool operator==(const VisionGenerationParameters&) const = default;
};

// The whole reply of one turn, or why there is none.
struct VisionReply {
    std::string text;
    std::optional<VisionRuntimeError> error;

    bool ok() const { return !error; }
    bool operator==(const VisionReply&) const = default;
};

// A loaded model. Destroyed on the thread that uses it.
class VisionModelContainer {
public:
    virtual ~VisionModelContainer() = default;
    // A fresh conversation with no instructions and no history: nothing of one turn survives into
    // the next. The image is read from the file when one is given.
    virtual VisionReply respond(const VisionPrompt& prompt, const std::optional<std::filesystem::path>& image,
                                const VisionGenerationParameters& parameters) = 0;
};

// What the runtime's memory holds, in bytes: the models and their working memory in use now, freed
// buffers kept for reuse, and the most that was in use at once since the runtime was made.
struct VisionRuntimeMemory {
    std::uint64_t activeBytes = 0;
    std::uint64_t cacheBytes = 0;
    std::uint64_t peakBytes = 0;

    bool operator==(const VisionRuntimeMemory&) const = default;
};

struct VisionLoadOutcome {
    std::shared_ptr<VisionModelContainer> container;
    std::optional<VisionRuntimeError> error;
};

class VisionLanguageRuntime {
public:
    // The fraction of the load completed, 0...1, on the loading thread; any number of times.
    using Progress = std::function<void(double fraction)>;

    virtual ~VisionLanguageRuntime() = default;

    // A container, or why there is none. A cancelled load stops early and answers `superseded`.
    virtual VisionLoadOutcome load(const std::string& hubID, const Progress& progress,
                                   const CancellationToken& cancel) = 0;
    // Caps the memory the runtime keeps for freed buffers. Process-wide.
    virtual void setCacheLimit(std::uint64_t bytes) = 0;
    // The memory figures now, counting the containers this runtime made that are still alive.
    virtual VisionRuntimeMemory memory() = 0;
};

} // namespace veln
