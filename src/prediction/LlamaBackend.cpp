#include "prediction/LlamaBackend.h"

#include "base/Environment.h"
#include "prediction/ModelTiers.h"

#include <filesystem>

namespace veln {

LlamaBackend::LlamaBackend(PredictionEngine& engine, ModelDownloader::Settings downloads)
    : m_engine(engine), m_downloads(std::move(downloads))
{
}

bool LlamaBackend::localFileStandsIn(ModelChoice tier) const
{
    std::error_code error;
    if (auto folder = ModelDownloader::modelsDirectory(m_downloads);
        folder && std::filesystem::exists(*folder / ModelTiers::ggufFileName(tier), error))
        return false;
    const auto named = Environment::value("TARNO_GGUF");
    return named && !named->empty() && std::filesystem::is_regular_file(*named, error);
}

void LlamaBackend::load(ModelChoice tier, ModelLoadReport report, Handler<LoadOutcome> onDone)
{
    VELN_ASSERT_MAIN();
    Completion<LoadOutcome> reply(std::move(onDone));
    if (report.onStage)
        report.onStage(ModelLoadReport::Stage::downloading);
    if (localFileStandsIn(tier)) {
        // The engine loads the file TARNO_GGUF names when the tier's own is missing: fetching the
        // tier first would only stand in its way (and fail on a machine without the network).
        loadEngine(tier, report.onStage, reply);
        return;
    }
    auto settings = m_downloads;
    if (report.onProgress)
        settings.onProgress = report.onProgress;
    ModelDownloader::ensureAvailable(
        tier, std::move(settings),
        // Once the backend is gone the reply is withdrawn with the last copy of `reply`.
        m_alive.guard([this, tier, onStage = report.onStage, reply](ModelDownloadOutcome outcome) {
            if (!outcome.ok()) {
                reply.complete(outcome.error ? outcome.error->description() : std::string("Model download failed."));
                return;
            }
            loadEngine(tier, onStage, reply);
        }));
}

void LlamaBackend::loadEngine(ModelChoice tier, const std::function<void(ModelLoadReport::Stage)>& onStage,
                              Completion<LoadOutcome> reply)
{
    if (onStage)
        onStage(ModelLoadReport::Stage::loading);
    auto loaded = [reply](Completion<PredictionEngine::LoadOutcome>::Outcome result) {
        if (!result.ok())
            reply.fail(result.error());
        else
            reply.complete(result.value() ? LoadOutcome(result.value()->description()) : std::nullopt);
    };
    // The file is found again by its tier; the engine replaces a model it holds.
    if (m_engine.isLoaded())
        m_engine.reload(tier, loaded);
    else
        m_engine.load(tier, loaded);
}

PredictionStream LlamaBackend::predict(PredictionRequest request, std::function<bool()> /*stillWanted*/,
                                       std::function<void(const std::string&)> onElement,
                                       std::function<void()> onFinished)
{
    VELN_ASSERT_MAIN();
    // Both are jobs on the engine's executor, so the brief is in place when the stream starts.
    m_engine.setContext(std::move(request.brief));
    return m_engine.predictStream(std::move(request.context), std::move(onElement), std::move(onFinished));
}

void LlamaBackend::benchmark(int runs, std::string /*modelName*/, Handler<std::optional<BenchmarkResult>> onDone)
{
    m_engine.benchmark(runs, std::move(onDone));
}

} // namespace veln
