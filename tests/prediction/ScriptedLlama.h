// A scripted stand-in for llama.cpp behind the LlamaApi interfaces, so tests drive the engine's
// token loop, prefix reuse and gates exactly. Text tokenizes to one token per byte (plus a leading
// BOS); each sample() answers the next scripted step, whose piece and probability the test chooses.
// The memory of sequence 0 is modelled: a decode must continue right after the last held position,
// as llama.cpp requires. Used from one thread at a time, like the real thing.
#pragma once

#include "prediction/LlamaApi.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veln::test {

struct ScriptStep {
    std::string piece;  // ignored when endOfGeneration
    double probability = 0.9;
    bool endOfGeneration = false;
};

inline ScriptStep step(std::string piece, double probability = 0.9)
{
    return ScriptStep{std::move(piece), probability, false};
}
inline ScriptStep endOfGeneration(double probability = 0.9)
{
    return ScriptStep{"", probability, true};
}

// Everything the fake saw and what it should do; shared by the model, its contexts and samplers.
struct ScriptedLlamaState {
    static constexpr LlamaToken bos = 256;
    static constexpr LlamaToken eog = 257;
    static constexpr LlamaToken rest = 258;        // soaks up the probability left over
    static constexpr LlamaToken firstPiece = 300;  // scripted pieces get ids from here
    static constexpr std::int32_t vocabularySize = 4096;

    std::mutex mutex;
    std::vector<ScriptStep> script;
    std::size_t nextStep = 0;
    std::vector<LlamaToken> memory;  // tokens of sequence 0, position = index
    struct Decode {
        std::vector<LlamaToken> tokens;
        LlamaPos start;
    };
    std::vector<Decode> decodes;
    int trims = 0;
    int clears = 0;
    int contextsMade = 0;
    int samplersMade = 0;
    bool trimFails = false;
    // Decode calls (counted from 1) that the fake refuses.
    std::vector<int> failingDecodes;
    bool contextFails = false;
    bool loadFails = false;
    // Every generation (each new sampler) answers the script from its first step.
    bool scriptPerGeneration = false;
    std::vector<std::string> loadedPaths;
    std::vector<std::string> tokenized;
    std::vector<LlamaContextOptions> contextOptions;
    std::vector<int> threadsSet;
    std::vector<LlamaSamplerSettings> samplerSettings;
    // Called at every sample(), before answering (tests use it to cancel mid-generation).
    std::function<void(std::size_t step)> onSample;
    // Called at every loadModel(), before loading (tests use it to hold a reload open).
    std::function<void()> onLoad;
    // The model's chat format; none: the model has no template.
    std::optional<LlamaChatTurn> chatTurn;
    // Texts tokenized as template text (special tokens parsed).
    std::vector<std::string> templateTokenized;

    void setScript(std::vector<ScriptStep> steps)
    {
        std::lock_guard lock(mutex);
        script = std::move(steps);
        nextStep = 0;
    }
    std::vector<Decode> takeDecodes()
    {
        std::lock_guard lock(mutex);
        return std::exchange(decodes, {});
    }
    LlamaToken tokenOfStep(std::size_t i) const
    {
        return script[i].endOfGeneration ? eog : firstPiece + LlamaToken(i);
    }
};

class ScriptedSampler final : public LlamaSampler {
public:
    explicit ScriptedSampler(std::shared_ptr<ScriptedLlamaState> state) : m_state(std::move(state)) {}
    LlamaToken sample() override
    {
        std::size_t i;
        std::function<void(std::size_t)> hook;
        {
            std::lock_guard lock(m_state->mutex);
            i = m_state->nextStep;
            hook = m_state->onSample;
        }
        if (hook)
            hook(i);
        std::lock_guard lock(m_state->mutex);
        if (i >= m_state->script.size())
            return ScriptedLlamaState::eog;
        ++m_state->nextStep;
        return m_state->tokenOfStep(i);
    }

private:
    std::shared_ptr<ScriptedLlamaState> m_state;
};

class ScriptedContext final : public LlamaContext {
public:
    explicit ScriptedContext(std::shared_ptr<ScriptedLlamaState> state)
        : m_state(std::move(state)), m_logits(std::size_t(ScriptedLlamaState::vocabularySize), -1000.0f)
    {
    }

    void setThreads(int threads) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->threadsSet.push_back(threads);
    }

    bool decode(std::span<const LlamaToken> tokens, LlamaPos start) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->decodes.push_back({std::vector<LlamaToken>(tokens.begin(), tokens.end()), start});
        const int call = int(m_state->decodes.size());
        for (const int failing : m_state->failingDecodes) {
            if (failing == call)
                return false;
        }
        if (tokens.empty() || start != LlamaPos(m_state->memory.size()))
            return false;
        m_state->memory.insert(m_state->memory.end(), tokens.begin(), tokens.end());
        m_decoded = true;
        return true;
    }

    // The next scripted step's token gets its probability; the rest token takes what is left.
    std::span<const float> lastLogits() override
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_decoded)
            return {};
        std::fill(m_logits.begin(), m_logits.end(), -1000.0f);
        const auto i = m_state->nextStep;
        const double p = i < m_state->script.size() ? m_state->script[i].probability : 1.0;
        const LlamaToken token = i < m_state->script.size() ? m_state->tokenOfStep(i) : ScriptedLlamaState::eog;
        m_logits[std::size_t(token)] = float(std::log(std::max(p, 1e-30)));
        if (p < 1.0)
            m_logits[std::size_t(ScriptedLlamaState::rest)] = float(std::log(1.0 - p));
        return m_logits;
    }

    bool trimSequence(LlamaPos from) override
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->trims;
        if (m_state->trimFails && from > 0)
            return false;
        if (std::size_t(from) < m_state->memory.size())
            m_state->memory.resize(std::size_t(from));
        return true;
    }

    void clearMemory() override
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->clears;
        m_state->memory.clear();
        m_decoded = false;
    }

    void synchronize() override {}

    std::unique_ptr<LlamaSampler> newSampler(const LlamaSamplerSettings& settings) override
    {
        std::lock_guard lock(m_state->mutex);
        ++m_state->samplersMade;
        if (m_state->scriptPerGeneration)
            m_state->nextStep = 0;
        m_state->samplerSettings.push_back(settings);
        return std::make_unique<ScriptedSampler>(m_state);
    }

private:
    std::shared_ptr<ScriptedLlamaState> m_state;
    std::vector<float> m_logits;
    bool m_decoded = false;
};

class ScriptedModel final : public LlamaModel {
public:
    explicit ScriptedModel(std::shared_ptr<ScriptedLlamaState> state) : m_state(std::move(state)) {}

    std::vector<LlamaToken> tokenize(std::string_view text, bool addSpecial) const override
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->tokenized.emplace_back(text);
        }
        std::vector<LlamaToken> tokens;
        if (addSpecial)
            tokens.push_back(ScriptedLlamaState::bos);
        for (const char c : text)
            tokens.push_back(LlamaToken(static_cast<unsigned char>(c)));
        return tokens;
    }

    std::string piece(LlamaToken token) const override
    {
        std::lock_guard lock(m_state->mutex);
        if (token < 256)
            return std::string(1, char(token));
        const auto i = std::size_t(token - ScriptedLlamaState::firstPiece);
        if (token >= ScriptedLlamaState::firstPiece && i < m_state->script.size())
            return m_state->script[i].piece;
        return "";
    }

    std::vector<LlamaToken> tokenizeTemplate(std::string_view text, bool addSpecial) const override
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->templateTokenized.emplace_back(text);
        }
        return tokenize(text, addSpecial);
    }

    std::optional<LlamaChatTurn> userTurn() const override
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->chatTurn;
    }

    bool isEndOfGeneration(LlamaToken token) const override { return token == ScriptedLlamaState::eog; }
    std::int32_t vocabularySize() const override { return ScriptedLlamaState::vocabularySize; }

    std::unique_ptr<LlamaContext> newContext(const LlamaContextOptions& options) override
    {
        std::lock_guard lock(m_state->mutex);
        m_state->contextOptions.push_back(options);
        if (m_state->contextFails)
            return nullptr;
        ++m_state->contextsMade;
        return std::make_unique<ScriptedContext>(m_state);
    }

private:
    std::shared_ptr<ScriptedLlamaState> m_state;
};

class ScriptedRuntime final : public LlamaRuntime {
public:
    ScriptedRuntime() : state(std::make_shared<ScriptedLlamaState>()) {}

    std::unique_ptr<LlamaModel> loadModel(const std::string& path, const LoadProgress& progress = nullptr) override
    {
        if (progress && !progress(0.5))
            return nullptr;
        std::function<void()> hook;
        {
            std::lock_guard lock(state->mutex);
            hook = state->onLoad;
        }
        if (hook)
            hook();
        std::lock_guard lock(state->mutex);
        state->loadedPaths.push_back(path);
        if (state->loadFails)
            return nullptr;
        return std::make_unique<ScriptedModel>(state);
    }

    std::shared_ptr<ScriptedLlamaState> state;
};

} // namespace veln::test
