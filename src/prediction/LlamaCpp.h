// The real llama.cpp behind the LlamaApi interfaces: the one place that calls its C API (and
// libmtmd's) for models, chat templates, contexts, batches, memory, samplers and image projectors.
// Objects follow the threading of LlamaApi.h.
#pragma once

#include "prediction/LlamaApi.h"

namespace veln {

class LlamaCpp final : public LlamaRuntime {
public:
    // Every layer goes to the GPU where there is one.
    static constexpr int gpuLayers = 999;

    std::unique_ptr<LlamaModel> loadModel(const std::string& path, const LoadProgress& progress = nullptr) override;

    // Initialises the library (once per process) and routes its log through LlamaLog.
    static void initialiseBackend();
};

} // namespace veln
