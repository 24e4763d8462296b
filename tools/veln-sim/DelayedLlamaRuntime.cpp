#include "DelayedLlamaRuntime.h"

namespace veln::scenario {

namespace {

// Every generation takes a new sampler before its first token: the wait goes there.
class DelayedContext final : public LlamaContext {
public:
    DelayedContext(std::unique_ptr<LlamaContext> real, std::shared_ptr<AnswerLatency> latency)
        : m_real(std::move(real)), m_latency(std::move(latency))
    {
    }

    bool decode(std::span<const LlamaToken> tokens, LlamaPos start) override { return m_real->decode(tokens, start); }
    std::span<const float> lastLogits() override { return m_real->lastLogits(); }
    bool trimSequence(LlamaPos from) override { return m_real->trimSequence(from); }
    void clearMemory() override { m_real->clearMemory(); }
    void synchronize() override { m_real->synchronize(); }
    std::uint64_t stateBytes() override { return m_real->stateBytes(); }
    std::unique_ptr<LlamaSampler> newSampler(const LlamaSamplerSettings& settings) override
    {
        m_latency->wait();
        return m_real->newSampler(settings);
    }

private:
    std::unique_ptr<LlamaContext> m_real;
    std::shared_ptr<AnswerLatency> m_latency;
};

class DelayedModel final : public LlamaModel {
public:
    DelayedModel(std::unique_ptr<LlamaModel> real, std::shared_ptr<AnswerLatency> latency)
        : m_real(std::move(real)), m_latency(std::move(latency))
    {
    }

    std::vector<LlamaToken> tokenize(std::string_view text, bool addSpecial) const override
    {
        return m_real->tokenize(text, addSpecial);
    }
    std::string piece(LlamaToken token) const override { return m_real->piece(token); }
    bool isEndOfGeneration(LlamaToken token) const override { return m_real->isEndOfGeneration(token); }
    bool tokensBreakAtWordSpaces() const override { return m_real->tokensBreakAtWordSpaces(); }
    std::int32_t vocabularySize() const override { return m_real->vocabularySize(); }
    std::uint64_t weightBytes() const override { return m_real->weightBytes(); }
    std::vector<LlamaToken> tokenizeTemplate(std::string_view text, bool addSpecial) const override
    {
        return m_real->tokenizeTemplate(text, addSpecial);
    }
    std::optional<LlamaChatTurn> userTurn() const override { return m_real->userTurn(); }
    // The prediction engine reads no images, and a real projector could not decode into a
    // wrapped context.
    std::unique_ptr<LlamaProjector> loadProjector(const std::string&, int) override { return nullptr; }
    std::unique_ptr<LlamaContext> newContext(const LlamaContextOptions& options) override
    {
        auto context = m_real->newContext(options);
        if (!context)
            return nullptr;
        return std::make_unique<DelayedContext>(std::move(context), m_latency);
    }

private:
    std::unique_ptr<LlamaModel> m_real;
    std::shared_ptr<AnswerLatency> m_latency;
};

} // namespace

std::unique_ptr<LlamaModel> DelayedLlamaRuntime::loadModel(const std::string& path, const LoadProgress& progress)
{
    auto model = m_real->loadModel(path, progress);
    if (!model)
        return nullptr;
    return std::make_unique<DelayedModel>(std::move(model), m_latency);
}

} // namespace veln::scenario
