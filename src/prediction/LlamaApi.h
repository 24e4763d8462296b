// The part of llama.cpp (and its multimodal library) the engines use, as interfaces: the real
// library behind them is LlamaCpp, and tests drive the engines' rules with a scripted fake. A model
// and the contexts, samplers and projectors made from it are used by one thread at a time (the
// engine's worker).
#pragma once

#include "prediction/RgbImage.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
    // Bytes of the state the context holds now (its memory of the decoded positions and its
    // outputs); 0 where the library will not say.
    virtual std::uint64_t stateBytes() { return 0; }
    // The threads the next decodes compute with (at least 1); a context that cannot change it
    // keeps the count it was made with.
    virtual void setThreads(int /*threads*/) {}
    virtual std::unique_ptr<LlamaSampler> newSampler(const LlamaSamplerSettings& settings) = 0;
};

// One image made ready for a context: its pixels preprocessed, with the marker tokens the model
// puts around an image.
class LlamaImageInput {
public:
    virtual ~LlamaImageInput() = default;
    // Positions the image takes in a sequence.
    virtual LlamaPos positions() const = 0;
    // Encodes the image and decodes it into sequence 0 from `start`; the next free position, or
    // nothing when the library refused. No logits are kept: text follows before any sampling.
    virtual std::optional<LlamaPos> decode(LlamaContext& context, LlamaPos start) = 0;
};

// The image projector of a vision-language model (a GGUF file of its own).
class LlamaProjector {
public:
    virtual ~LlamaProjector() = default;
    // The pixels of a PNG, JPEG, BMP or GIF file; nothing for anything else or a broken file.
    virtual std::optional<RgbImage> readImage(const std::string& path) = 0;
    // Nothing when the library cannot preprocess the image.
    virtual std::unique_ptr<LlamaImageInput> prepare(const RgbImage& image) = 0;
};

// The model's own chat format around one user message, with no instructions: the text before the
// message and the text after it, which ends where the reply begins.
struct LlamaChatTurn {
    std::string before;
    std::string after;
    bool operator==(const LlamaChatTurn&) const = default;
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
    // Bytes of the model's weights; 0 where the library will not say.
    virtual std::uint64_t weightBytes() const { return 0; }
    // Like tokenize(), except that text spelling a special token becomes that token: for the chat
    // template's own text only, never for anything a user wrote.
    virtual std::vector<LlamaToken> tokenizeTemplate(std::string_view text, bool addSpecial) const
    {
        return tokenize(text, addSpecial);
    }
    // Nothing when the model carries no chat template the library knows.
    virtual std::optional<LlamaChatTurn> userTurn() const { return std::nullopt; }
    // The projector in the file at `path` for this model, computing with `threads`; nothing when it
    // cannot be loaded or does not fit the model.
    virtual std::unique_ptr<LlamaProjector> loadProjector(const std::string& /*path*/, int /*threads*/)
    {
        return nullptr;
    }
    // Nothing when the library cannot make a context.
    virtual std::unique_ptr<LlamaContext> newContext(const LlamaContextOptions& options) = 0;
};

// Loads models. The real runtime initialises the library once per process.
class LlamaRuntime {
public:
    // The fraction of the load done, 0...1; answering false stops the load.
    using LoadProgress = std::function<bool(double fraction)>;

    virtual ~LlamaRuntime() = default;
    // Nothing when the file cannot be loaded or the progress callback stopped the load.
    virtual std::unique_ptr<LlamaModel> loadModel(const std::string& path, const LoadProgress& progress = nullptr) = 0;
};

} // namespace veln
