#include "prediction/StreamedGeneration.h"

#include "base/DebugLog.h"
#include "base/LogitSums.h"
#include "base/Text.h"
#include "prediction/PredictionPrompt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace veln::StreamedGeneration {
namespace {

std::size_t commonPrefix(const std::vector<LlamaToken>& a, const std::vector<LlamaToken>& b)
{
    const auto n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

bool endsSentence(std::string_view s)
{
    return !s.empty() && (s.back() == '.' || s.back() == '!' || s.back() == '?');
}

} // namespace

double tokenProbability(std::span<const float> logits, LlamaToken token)
{
    if (logits.empty() || token < 0 || std::size_t(token) >= logits.size())
        return 0;
    const float m = LogitSums::maxOf(logits);
    const double sum = LogitSums::sumExpWithin(logits, m, 16.0f);
    if (!(sum > 0))
        return 0;
    return std::exp(double(logits[std::size_t(token)]) - double(m)) / sum;
}

int wordCount(std::string_view text)
{
    int count = 0;
    bool inWord = false;
    for (const char c : text) {
        if (c == ' ') {
            inWord = false;
        } else if (!inWord) {
            inWord = true;
            ++count;
        }
    }
    return count;
}

std::string cap(std::string_view text, int words)
{
    if (wordCount(text) <= words)
        return std::string(text);
    std::string out;
    int taken = 0;
    std::size_t i = 0;
    while (taken < words && i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const auto end = std::min(text.find(' ', i), text.size());
        if (end > i) {
            if (!out.empty())
                out += ' ';
            out.append(text.substr(i, end - i));
            ++taken;
        }
        i = end;
    }
    return out;
}

bool decodePrompt(LlamaContext& context, std::span<const LlamaToken> tokens, std::size_t reuse,
                  bool& fellBackToFull)
{
    fellBackToFull = false;
    if (!context.trimSequence(LlamaPos(reuse))) {
        // A memory that cannot drop the middle of a sequence: start over from position 0.
        context.clearMemory();
        fellBackToFull = reuse > 0;
        reuse = 0;
    }
    return context.decode(tokens.subspan(reuse), LlamaPos(reuse));
}

GenerationResult run(const GenerationSettings& s, LlamaModel& model, LlamaContext& context,
                     PrefixCache& cache, const Send& send, const IsCancelled& isCancelled)
{
    GenerationResult result;
    auto sampler = context.newSampler(s.sampler);
    const auto tokens = PredictionPrompt::fitToContext(cache.tokenizer.tokenize(model, s.prompt), s.contextSize,
                                                       s.newTokenLimit);
    if (tokens.empty() || !sampler)
        return result;

    bool decoded = false;
    bool fellBack = false;
    if (cache.needsFullDecode) {
        decoded = decodePrompt(context, tokens, 0, fellBack);
        result.promptTokensDecoded = int(tokens.size());
    } else {
        // The last prompt token is always decoded again so that its logits are fresh.
        const auto reuse = std::min(commonPrefix(cache.cachedTokens, tokens), tokens.size() - 1);
        decoded = decodePrompt(context, tokens, reuse, fellBack);
        result.promptTokensDecoded = int(tokens.size() - (fellBack ? 0 : reuse));
        if (!decoded && reuse > 0 && !fellBack) {
            decoded = decodePrompt(context, tokens, 0, fellBack);
            fellBack = decoded;
            result.promptTokensDecoded = int(tokens.size());
        }
        if (decoded && fellBack)
            cache.needsFullDecode = true;
    }
    if (!decoded) {
        cache.cachedTokens.clear();
        return result;
    }
    cache.cachedTokens = tokens;
    result.promptDecoded = true;

    const auto promptLength = LlamaPos(tokens.size());
    double logSum = 0;
    double confidence = 0;
    bool sentAnything = false;
    std::string bytes;
    if (s.newTokenLimit >= 1 && !isCancelled()) {
        while (true) {
            const auto logits = context.lastLogits();
            const LlamaToken token = sampler->sample();
            const double p = tokenProbability(logits, token);
            if (model.isEndOfGeneration(token))
                break;
            if (result.tokensTaken >= s.minTokensBeforeGate && p < s.earlyStopProb)
                break;

            logSum += std::log(std::max(p, 1e-9));
            bytes += model.piece(token);
            ++result.tokensTaken;
            confidence = std::exp(logSum / result.tokensTaken);

            // A piece can end inside a character; the cleaner sees the repaired text.
            const std::string raw = text::repairUtf8(bytes);
            const std::string cleaned = s.clean ? s.clean(raw, s.window, s.profile, s.rightText, s.brief) : raw;
            const std::string capped = cap(cleaned, s.wordCap);
            int words = 0;
            if (!capped.empty()) {
                if (capped != result.lastSent && result.tokensTaken >= s.minTokensBeforeGate
                    && confidence >= s.showThreshold) {
                    send(capped);
                    result.lastSent = capped;
                    sentAnything = true;
                }
                const int count = wordCount(capped);
                if (count >= s.wordCap)
                    break;
                if (endsSentence(capped) && count > 2)
                    break;
                words = count;
            }
            if (words >= s.shortWordCount && confidence < s.extendConfidence)
                break;
            if (!context.decode(std::span(&token, 1), promptLength + result.tokensTaken - 1))
                break;
            if (result.tokensTaken >= s.newTokenLimit || isCancelled())
                break;
        }
    }

    context.synchronize();
    result.confidence = result.tokensTaken > 0 ? std::exp(logSum / result.tokensTaken) : 0;
    if (result.confidence < s.showThreshold) {
        char line[96];
        std::snprintf(line, sizeof line, "   gate SUPPRESS conf=%.3f < %.2f tokens=%d", result.confidence,
                      s.showThreshold, result.tokensTaken);
        logLine(line);
        if (sentAnything) {
            send("");
            result.lastSent.clear();
        }
    }
    return result;
}

} // namespace veln::StreamedGeneration
