#include "prediction/PredictionBackends.h"

namespace veln {

PredictionBackends::PredictionBackends(PredictionEngine& llama, MLXEngine& mlx, ModelDownloader::Settings downloads)
    : m_llama(llama, std::move(downloads)), m_mlx(mlx)
{
}

PredictionBackend& PredictionBackends::selected()
{
    return get(InferenceRuntime::selected());
}

PredictionBackend& PredictionBackends::get(InferenceRuntime::Backend kind)
{
    switch (kind) {
    case InferenceRuntime::Backend::mlx: return m_mlx;
    case InferenceRuntime::Backend::llama: return m_llama;
    }
    return m_llama;
}

} // namespace veln
