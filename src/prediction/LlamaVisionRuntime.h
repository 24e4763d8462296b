// The vision-language runtime on llama.cpp: a hub identifier names local GGUF files through the
// vision model list (a model, and an image projector read through libmtmd when one is listed);
// each turn is the user's text in the model's own chat format, fitted to the context by dropping
// the start of the prompt's trimmable part, then sampled with the turn's parameters. Owned by the
// MLX engine; every call runs on the engine's thread, which is the only thread that computes with
// the model (llama.cpp's OpenMP workers belong to the thread that computes).
#pragma once

#include "platform/VisionLanguageRuntime.h"
#include "prediction/LlamaApi.h"

#include <cstdint>
#include <filesystem>
#include <memory>

namespace veln {

class SystemInfo;

struct LlamaVisionRuntimeOptions {
    // Empty: Paths::visionModels().
    std::filesystem::path manifest;
    // Null: the real llama.cpp.
    std::shared_ptr<LlamaRuntime> llama;
    // For the thread count; null: the installed platform's.
    std::shared_ptr<SystemInfo> systemInfo;
    // Room for the longest prompt the engine builds, an image and the reply.
    std::uint32_t contextSize = 4096;
    FlashAttention flashAttention = FlashAttention::enabled;
};

class LlamaVisionRuntime final : public VisionLanguageRuntime {
public:
    using Options = LlamaVisionRuntimeOptions;

    // Tokens a prompt batch is decoded in; never more than any context's batch size.
    static constexpr std::size_t decodeChunk = 512;
    static constexpr std::uint32_t seed = 1234;

    explicit LlamaVisionRuntime(Options options = {});
    static std::shared_ptr<VisionLanguageRuntime> makeDefault();

    VisionLoadOutcome load(const std::string& hubID, const Progress& progress,
                           const CancellationToken& cancel) override;
    // llama.cpp keeps no cache of freed buffers to limit: nothing is set, which the log says once.
    void setCacheLimit(std::uint64_t bytes) override;
    // Active: the weights of every live model and the state of its context; no cache of freed
    // buffers; peak: the most active seen at a load, after a turn or at a call of this.
    VisionRuntimeMemory memory() override;

    // Shared with the containers, which report after each turn.
    struct Ledger;

private:
    Options m_options;
    int m_threads = 1;
    std::shared_ptr<Ledger> m_ledger;
};

} // namespace veln
