// The part of llama.cpp the prediction engine uses, as interfaces: the real library behind them is
// LlamaCpp, and tests drive the engine's rules with a scripted fake. A model and the contexts and
// samplers made from it are used by one thread at a time (the engine's worker).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

using LlamaToken = std::int32_t;
using LlamaPos = std::int32_t;

enum class FlashAttention { disabled, enabled, automatic };

struct LlamaContextOptions {
    std::uint32_t contextSize = 1024;
    // For single-token generation and for prompt batches alike.
    int threads = 1;
    FlashAttention flashAttention = FlashAttention::enabled;
};

// Greedy picks the largest logit; the chain applies repetition penalties, top-k, top-p and the
// temperature, then draws with a seeded generator.
struct LlamaSamplerSettings {
    enum class Kind { greedy, chain };
    Kind kind = Kind::chain;
    std::int32_t repeatLastN = 64;
    float repeatPenalty = 1.2f;
    std::int32_t topK = 40;
    float topP = 0.95f;
    float temperature = 0.3f;
    std::uint32_t seed = 1234;
};

class LlamaSampler {
public:
    virtual ~LlamaSampler() = default;
    // Picks a token from the logits of the last decoded token and records it as taken (the
    // repetition penalty sees it from then on).
    virtual LlamaToken sample() = 0;
};

class LlamaContext {
public:
    virtual ~LlamaContext() = default;

    // Decodes `tokens` in sequence 0 at positions start, start + 1, ...; logits are kept for the
    // last one only. False when the library refuses the batch, and for a batch larger than the
    // context's batch size or reaching past the end of the context.
    virtual bool decode(std::span<const LlamaToken> tokens, LlamaPos start) = 0;
    // The raw logits of the last decoded token (vocabulary size entries); empty before any decode.
    virtual std::span<const float> lastLogits() = 0;
    // Removes positions [from, end) of sequence 0; false when the memory cannot drop part of a
    // sequence (the caller then clears it and decodes from 0).
    virtual bool trimSequence(LlamaPos from) = 0;
    // Forgets every position, data included.
    virtual void clearMemory() = 0;
    // Waits until queued work on the context has finished.
    virtual void synchronize() = 0;
    virtual std::unique_ptr<LlamaSampler> newSampler(const LlamaSamplerSettings& settings) = 0;
};

class LlamaModel {
public:
    virtual ~LlamaModel() = default;

    // `addSpecial` adds the beginning-of-text token when the model wants one; special-token text is
    // never parsed. Empty when the text cannot be tokenized.
    virtual std::vector<LlamaToken> tokenize(std::string_view text, bool addSpecial) const = 0;
    // The token's bytes (possibly part of a UTF-8 sequence); special tokens render as "".
    virtual std::string piece(LlamaToken token) const = 0;
    virtual bool isEndOfGeneration(LlamaToken token) const = 0;
    // True for byte-pair tokenizers whose pre-tokenizer always starts a new piece at a space
    // between two letters, so text can be tokenized in parts split there.
    virtual bool tokensBreakAtWordSpaces() const { return false; }
    virtual std::int32_t vocabularySize() const = 0;
    // Nothing when the library cannot make a context.
    virtual std::unique_ptr<LlamaContext> newContext(const LlamaContextOptions& options) = 0;
};

// Loads models. The real runtime initialises the library once per process.
class LlamaRuntime {
public:
    virtual ~LlamaRuntime() = default;
    // Nothing when the file cannot be loaded.
    virtual std::unique_ptr<LlamaModel> loadModel(const std::string& path) = 0;
};

} // namespace veln
