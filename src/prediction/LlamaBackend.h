// The llama.cpp engine behind the coordinator's PredictionBackend: a load first makes sure the
// tier's GGUF file is in the models folder (downloading it with progress), then loads or replaces
// the model; a request sets the brief as the engine's context and streams its partial suggestions.
// Owned by the coordinator beside the engine it wraps; main thread.
#pragma once

#include "base/AliveToken.h"
#include "prediction/ModelDownloader.h"
#include "prediction/PredictionBackend.h"

#include <memory>

namespace veln {

class LlamaBackend final : public PredictionBackend {
public:
    // `downloads` as ModelDownloader takes them; its progress sink is replaced by each load's.
    explicit LlamaBackend(PredictionEngine& engine, ModelDownloader::Settings downloads = {});

    InferenceRuntime::Backend kind() const override { return InferenceRuntime::Backend::llama; }
    void load(ModelChoice tier, ModelLoadReport report, Handler<LoadOutcome> onDone) override;
    bool holds(ModelChoice tier) const override { return m_engine.isLoaded() && m_engine.currentChoice() == tier; }
    [[nodiscard]] PredictionStream predict(PredictionRequest request, std::function<bool()> stillWanted,
                                           std::function<void(const std::string&)> onElement,
                                           std::function<void()> onFinished) override;
    // The engine names its model itself; `modelName` is not used.
    void benchmark(int runs, std::string modelName, Handler<std::optional<BenchmarkResult>> onDone) override;

private:
    // The tier's file is not in the models folder but TARNO_GGUF names a file the engine can load.
    bool localFileStandsIn(ModelChoice tier) const;
    void loadEngine(ModelChoice tier, const std::function<void(ModelLoadReport::Stage)>& onStage,
                    Completion<LoadOutcome> reply);

    PredictionEngine& m_engine;
    ModelDownloader::Settings m_downloads;
    // Last: a download's answer arriving after the backend is gone is dropped.
    AliveToken m_alive;
};

} // namespace veln
