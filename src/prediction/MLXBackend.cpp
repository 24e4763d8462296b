#include "prediction/MLXBackend.h"

#include "base/MainLoop.h"
#include "platform/Platform.h"
#include "platform/SpellChecker.h"
#include "prediction/ModelTiers.h"
#include "prediction/SuggestionCleaner.h"
#include "prediction/WordJoint.h"

namespace veln {

MLXBackend::MLXBackend(MLXEngine& engine) : m_engine(engine) {}

void MLXBackend::load(ModelChoice tier, ModelLoadReport report, Handler<LoadOutcome> onDone)
{
    VELN_ASSERT_MAIN();
    if (report.onStage)
        report.onStage(ModelLoadReport::Stage::downloading);
    VisionLanguageRuntime::Progress progress;
    if (report.onProgress) {
        // Reported on the engine's thread; the report is heard on main.
        progress = [onProgress = report.onProgress, main = MainLoop::installedPoster()](double fraction) {
            main.post([onProgress, fraction] { onProgress(fraction); });
        };
    }
    m_engine.load(std::string(ModelTiers::mlxModelID(tier)), std::move(progress),
                  [reply = Completion<LoadOutcome>(std::move(onDone))](Completion<MLXEngine::LoadOutcome>::Outcome result) {
                      if (!result.ok())
                          reply.fail(result.error());
                      else
                          reply.complete(result.value() ? LoadOutcome(result.value()->description()) : std::nullopt);
                  });
}

PredictionStream MLXBackend::predict(PredictionRequest request, std::function<bool()> stillWanted,
                                     std::function<void(const std::string&)> onElement,
                                     std::function<void()> onFinished)
{
    VELN_ASSERT_MAIN();
    struct Pending {
        PredictionRequest request;
        std::function<bool()> stillWanted;
        std::function<void(const std::string&)> onElement;
        std::function<void()> onFinished;
        CancellationToken token;

        void finish(const std::optional<std::string>& text)
        {
            if (text && !token.isCancelled() && onElement)
                onElement(*text);
            if (auto done = std::exchange(onFinished, nullptr))
                done();
        }
    };
    auto pending = std::make_shared<Pending>(
        Pending{std::move(request), std::move(stillWanted), std::move(onElement), std::move(onFinished), {}});
    const CancellationToken token = pending->token;

    // Answers false, without asking, once the backend is gone.
    auto askEngine = m_alive.guard([this, pending] {
        const auto& r = pending->request;
        m_engine.predict(r.brief, r.context.leftText, maxTokens, [pending](Completion<VisionReply>::Outcome outcome) {
            // A failed prediction is an empty raw text, cleaned all the same.
            const std::string raw = outcome.ok() && outcome.value().ok() ? outcome.value().text : std::string();
            const auto& q = pending->request;
            const std::string cleaned =
                SuggestionCleaner::cleanSuggestion(raw, q.context.leftText, q.profile, q.context.rightText, q.brief);
            // The engine trims its reply, and a chat reply starts without the space a continuation needs.
            pending->finish(WordJoint::spaced(q.context.leftText, cleaned, Platform::current().spellChecker.get()));
        });
        return true;
    }, false);
    auto ask = [pending, askEngine]() mutable {
        const bool withdrawn = pending->token.isCancelled() || (pending->stillWanted && !pending->stillWanted());
        if (withdrawn || !askEngine())
            pending->finish(std::nullopt);
    };
    const std::string wanted(ModelTiers::mlxModelID(pending->request.tier));
    if (m_engine.isLoaded(wanted))
        ask();
    else
        m_engine.load(wanted, nullptr, [ask](auto) mutable { ask(); });
    return PredictionStream(token);
}

void MLXBackend::benchmark(int runs, std::string modelName, Handler<std::optional<BenchmarkResult>> onDone)
{
    m_engine.benchmark(runs, std::move(modelName), std::move(onDone));
}

bool MLXBackend::holds(ModelChoice tier) const
{
    return m_engine.isLoaded(std::string(ModelTiers::mlxModelID(tier)));
}

} // namespace veln
