// The coordinator's two prediction backends side by side, and the choice between them: the one the
// user default "inferenceBackend" selects (InferenceRuntime::selected()), read afresh at every call
// so a change counts from the next request, load or benchmark on. Owned by the coordinator, which
// also owns the two engines and must keep them alive as long as this; main thread.
#pragma once

#include "prediction/LlamaBackend.h"
#include "prediction/MLXBackend.h"

namespace veln {

class PredictionBackends {
public:
    PredictionBackends(PredictionEngine& llama, MLXEngine& mlx, ModelDownloader::Settings downloads = {});

    PredictionBackend& selected();
    PredictionBackend& get(InferenceRuntime::Backend kind);

private:
    LlamaBackend m_llama;
    MLXBackend m_mlx;
};

} // namespace veln
