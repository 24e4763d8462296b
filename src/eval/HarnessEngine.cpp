#include "eval/HarnessEngine.h"

namespace veln {

namespace {

class LlamaHarnessEngine final : public HarnessEngine {
public:
    explicit LlamaHarnessEngine(PredictionEngine::Options options) : m_engine(nullptr, std::move(options)) {}

    void load(ModelChoice tier, LoadDone onDone) override { m_engine.load(tier, loaded(std::move(onDone))); }
    void loadGGUF(const std::string& path, LoadDone onDone) override
    {
        m_engine.loadGGUF(path, loaded(std::move(onDone)));
    }

    void setConfidenceParams(double earlyStopProb, double showThreshold) override
    {
        m_engine.setConfidenceParams(earlyStopProb, showThreshold);
    }
    void setLengthParams(int shortCap, double extendConfidence) override
    {
        m_engine.setLengthParams(shortCap, extendConfidence);
    }
    void setProfile(const std::string& text) override { m_engine.setProfile(text); }
    void setContext(const std::string& text) override { m_engine.setContext(text); }
    void setActivity(const std::string& text) override { m_engine.setActivity(text); }
    void clearCachedTokens() override { m_engine.setCachedTokens({}); }
    void resetContextMemory() override { m_engine.resetContextMemory(); }

    void predict(const TypingContext& context, std::function<void(std::string)> onDone) override
    {
        m_engine.predict(context, CancellationToken(), [onDone = std::move(onDone)](auto outcome) {
            // A generation the engine dropped produced nothing to show.
            onDone(outcome.ok() ? outcome.value() : std::string());
        });
    }

    void predictWithConfidence(const TypingContext& context,
                               std::function<void(PredictionWithConfidence)> onDone) override
    {
        m_engine.predictWithConfidence(context, [onDone = std::move(onDone)](auto outcome) {
            onDone(outcome.ok() ? outcome.value() : PredictionWithConfidence{});
        });
    }

    void summarize(const std::string& screen, std::function<void(std::string)> onDone) override
    {
        m_engine.summarize(screen, [onDone = std::move(onDone)](auto outcome) {
            onDone(outcome.ok() ? outcome.value() : std::string());
        });
    }

private:
    static PredictionEngine::Handler<PredictionEngine::LoadOutcome> loaded(LoadDone onDone)
    {
        return [onDone = std::move(onDone)](auto outcome) {
            if (!outcome.ok())
                onDone(outcome.errorText());
            else if (outcome.value())
                onDone(outcome.value()->description());
            else
                onDone(std::nullopt);
        };
    }

    PredictionEngine m_engine;
};

} // namespace

std::unique_ptr<HarnessEngine> HarnessEngine::llama(PredictionEngine::Options options)
{
    return std::make_unique<LlamaHarnessEngine>(std::move(options));
}

} // namespace veln
