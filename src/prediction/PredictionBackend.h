// What the coordinator asks of a prediction engine, the same whichever engine runs: make a tier's
// model the loaded one, predict the model text for a typing context, and time a benchmark. Two
// implementations wrap the two engines (LlamaBackend: PredictionEngine; MLXBackend: MLXEngine);
// PredictionBackends picks the one the user default "inferenceBackend" selects, afresh at each
// call. The coordinator owns the engines and the backends; main thread.
//
// The request's model text arrives as a stream of elements, each replacing the one before (""
// withdraws it): llama.cpp streams partial suggestions as they grow, the MLX engine answers once
// with its cleaned reply. onFinished comes exactly once, also after a cancel. Dropping (or
// cancelling) the returned stream stops the request: no element arrives after that.
#pragma once

#include "capture/TypingContext.h"
#include "state/BenchmarkResult.h"
#include "prediction/InferenceRuntime.h"
#include "state/ModelChoice.h"
#include "prediction/PredictionEngine.h"

#include <functional>
#include <optional>
#include <string>

namespace veln {

struct PredictionRequest {
    TypingContext context;
    // The context brief, correction hint included; "" when there is none.
    std::string brief;
    // The user's self-description (for cleaning the MLX reply).
    std::string profile;
    // The tier whose model should answer: the loaded one, or the user's tier before any load.
    ModelChoice tier = ModelChoice::zuvo;
};

// Reported while a load runs, on main: the state it has reached and the fraction of a download.
struct ModelLoadReport {
    enum class Stage { downloading, loading };
    std::function<void(Stage)> onStage;
    std::function<void(double fraction)> onProgress;
};

class PredictionBackend {
public:
    template <typename T>
    using Handler = typename Completion<T>::Handler;
    // The failure's text for the model state; nothing on success.
    using LoadOutcome = std::optional<std::string>;

    virtual ~PredictionBackend() = default;

    virtual InferenceRuntime::Backend kind() const = 0;

    // Makes `tier` the model this engine holds: downloads it first where the engine needs a file,
    // then loads it, replacing what was held. A failure leaves the engine serving whatever it
    // still holds.
    virtual void load(ModelChoice tier, ModelLoadReport report, Handler<LoadOutcome> onDone) = 0;
    // Whether this engine holds `tier`'s model right now (a failed replacement can leave it empty).
    virtual bool holds(ModelChoice tier) const = 0;

    // `stillWanted` is asked on main right before the model is asked, after any wait of the
    // engine's own (a load on demand); when it answers false the request ends without model text.
    [[nodiscard]] virtual PredictionStream predict(PredictionRequest request, std::function<bool()> stillWanted,
                                                   std::function<void(const std::string&)> onElement,
                                                   std::function<void()> onFinished) = 0;

    // `runs` timed predictions; nothing without a model. `modelName` names the result where the
    // engine does not know its model's name itself.
    virtual void benchmark(int runs, std::string modelName, Handler<std::optional<BenchmarkResult>> onDone) = 0;
};

} // namespace veln
