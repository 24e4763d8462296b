// Tokenizes successive prompts that mostly share their beginning, as typing makes them: the tokens
// of the unchanged head are taken from the previous prompt and only the text from the last safe
// split before the first change is tokenized again. A split is safe where every byte-pair tokenizer
// with a word-splitting pre-tokenizer starts a new piece anyway (a letter, a space, a letter), and
// the result then equals a full tokenization. Models whose tokenizer does not split there always
// get the full tokenization. Owned by the engine's worker; one model at a time (reset() on a change).
#pragma once

#include "prediction/LlamaApi.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class IncrementalTokenizer {
public:
    // The tokens of `text` with the beginning-of-text token the model wants, as
    // model.tokenize(text, true) would answer.
    std::vector<LlamaToken> tokenize(const LlamaModel& model, std::string_view text);
    void reset();

    // Bytes tokenized by the last call (the whole text when nothing could be kept).
    std::size_t lastTokenizedBytes() const { return m_lastTokenizedBytes; }

private:
    std::vector<LlamaToken> full(const LlamaModel& model, std::string_view text);
    // The last split at or before `limit` where the previous text's tokens end exactly; 0 for none.
    std::size_t splitBefore(std::size_t limit, std::size_t& tokensKept) const;

    std::string m_text;
    std::vector<LlamaToken> m_tokens;
    // The end offset in m_text of each token's bytes (special tokens have none).
    std::vector<std::size_t> m_tokenEnds;
    std::size_t m_lastTokenizedBytes = 0;
};

} // namespace veln
