// One streamed prediction on the llama.cpp context: decode the prompt reusing the cached prefix of
// sequence 0, then the token loop with its stop and gate rules, sending each new cleaned suggestion
// and withdrawing them ("") when the final confidence is too low. Runs on the engine's worker; the
// prefix cache belongs to the engine and is only touched there.
#pragma once

#include "prediction/IncrementalTokenizer.h"
#include "prediction/LlamaApi.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

// The prompt tokens whose state sits in the context's memory for sequence 0; empty means nothing
// usable is cached. needsFullDecode is sticky until the next model load.
struct PrefixCache {
    std::vector<LlamaToken> cachedTokens;
    bool needsFullDecode = false;
    // The previous prompt's tokenization, for the model loaded now.
    IncrementalTokenizer tokenizer;
};

using SuggestionCleanerFunction = std::string (*)(std::string_view raw, std::string_view windowed,
                                                  std::string_view profile, std::string_view rightText,
                                                  std::string_view situation);

// Everything a generation takes from the engine when it starts.
struct GenerationSettings {
    std::string prompt;
    std::string window;
    std::string profile;
    std::string rightText;
    std::string brief;
    std::uint32_t contextSize = 1024;
    int newTokenLimit = 22;
    int wordCap = 12;
    int shortWordCount = 4;
    double showThreshold = 0.1;
    double extendConfidence = 0.4;
    double earlyStopProb = 0.05;
    int minTokensBeforeGate = 2;
    LlamaSamplerSettings sampler;
    SuggestionCleanerFunction clean = nullptr;
};

struct GenerationResult {
    // Geometric mean of the taken tokens' probabilities; 0 when none was taken.
    double confidence = 0;
    int tokensTaken = 0;
    // Tokens decoded for the prompt (after prefix reuse).
    int promptTokensDecoded = 0;
    // The last element sent ("" when nothing, or when it was withdrawn).
    std::string lastSent;
    bool promptDecoded = false;
};

namespace StreamedGeneration {

using Send = std::function<void(const std::string& suggestion)>;
using IsCancelled = std::function<bool()>;

GenerationResult run(const GenerationSettings& settings, LlamaModel& model, LlamaContext& context,
                     PrefixCache& cache, const Send& send, const IsCancelled& isCancelled);

// Softmax probability of `token` over the logits within 16 of the largest; 0 for a token outside
// the vocabulary or a degenerate sum.
double tokenProbability(std::span<const float> logits, LlamaToken token);

// The text unchanged when it has at most `words` space-separated words, else the first ones joined
// by single spaces.
std::string cap(std::string_view text, int words);
int wordCount(std::string_view text);

// Decodes `tokens` into sequence 0 keeping the first `reuse` positions; false when the library
// refused. A memory that cannot drop part of a sequence is cleared and decoded from 0, which sets
// `fellBackToFull`.
bool decodePrompt(LlamaContext& context, std::span<const LlamaToken> tokens, std::size_t reuse,
                  bool& fellBackToFull);

} // namespace StreamedGeneration
} // namespace veln
