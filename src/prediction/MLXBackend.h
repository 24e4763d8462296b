// The MLX engine behind the coordinator's PredictionBackend: a load asks the engine for the tier's
// hub identifier (there is no download step of ours), and a request loads that model on demand when
// another one is held, then asks for 24 tokens and cleans the reply like any suggestion. Owned by
// the coordinator beside the engine it wraps; main thread.
#pragma once

#include "base/AliveToken.h"
#include "prediction/MLXEngine.h"
#include "prediction/PredictionBackend.h"

#include <memory>

namespace veln {

class MLXBackend final : public PredictionBackend {
public:
    // The tokens a request asks for.
    static constexpr int maxTokens = 24;

    explicit MLXBackend(MLXEngine& engine);

    InferenceRuntime::Backend kind() const override { return InferenceRuntime::Backend::mlx; }
    // Reports only the downloading stage: the runtime fetches and loads in one step.
    void load(ModelChoice tier, ModelLoadReport report, Handler<LoadOutcome> onDone) override;
    bool holds(ModelChoice tier) const override;
    // A failed load on demand is not an error here: the engine then answers "" and the request
    // ends with an empty model text.
    [[nodiscard]] PredictionStream predict(PredictionRequest request, std::function<bool()> stillWanted,
                                           std::function<void(const std::string&)> onElement,
                                           std::function<void()> onFinished) override;
    void benchmark(int runs, std::string modelName, Handler<std::optional<BenchmarkResult>> onDone) override;

private:
    MLXEngine& m_engine;
    // Last: a load that ends after the backend is gone asks nothing more of the engine.
    AliveToken m_alive;
};

} // namespace veln
