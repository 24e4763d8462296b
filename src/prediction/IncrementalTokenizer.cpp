#include "prediction/IncrementalTokenizer.h"

#include <algorithm>

namespace veln {
namespace {

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A letter, then a space and a letter: the pre-tokenizer ends a word there and starts " word".
bool isSafeSplit(std::string_view text, std::size_t at)
{
    return at > 0 && at + 1 < text.size() && text[at] == ' ' && isAsciiLetter(text[at - 1])
        && isAsciiLetter(text[at + 1]);
}

// Appends the end offset of each token, counting from `start`; false when the pieces do not add up
// to `expectedEnd` (then the offsets are of no use).
bool appendEnds(const LlamaModel& model, std::span<const LlamaToken> tokens, std::size_t start,
                std::size_t expectedEnd, std::vector<std::size_t>& ends)
{
    std::size_t at = start;
    for (const LlamaToken token : tokens) {
        at += model.piece(token).size();
        ends.push_back(at);
    }
    return at == expectedEnd;
}

} // namespace

void IncrementalTokenizer::reset()
{
    m_text.clear();
    m_tokens.clear();
    m_tokenEnds.clear();
}

std::vector<LlamaToken> IncrementalTokenizer::full(const LlamaModel& model, std::string_view text)
{
    m_lastTokenizedBytes = text.size();
    auto tokens = model.tokenize(text, true);
    reset();
    if (!model.tokensBreakAtWordSpaces() || tokens.empty())
        return tokens;
    std::vector<std::size_t> ends;
    ends.reserve(tokens.size());
    if (appendEnds(model, tokens, 0, text.size(), ends)) {
        m_text = text;
        m_tokens = tokens;
        m_tokenEnds = std::move(ends);
    }
    return tokens;
}

std::size_t IncrementalTokenizer::splitBefore(std::size_t limit, std::size_t& tokensKept) const
{
    // Token ends are increasing, so each candidate split is looked up by binary search.
    for (std::size_t at = std::min(limit, m_text.size()); at > 0; --at) {
        if (!isSafeSplit(m_text, at))
            continue;
        const auto end = std::lower_bound(m_tokenEnds.begin(), m_tokenEnds.end(), at);
        if (end != m_tokenEnds.end() && *end == at) {
            tokensKept = std::size_t(end - m_tokenEnds.begin()) + 1;
            return at;
        }
    }
    return 0;
}

std::vector<LlamaToken> IncrementalTokenizer::tokenize(const LlamaModel& model, std::string_view text)
{
    if (m_tokens.empty() || !model.tokensBreakAtWordSpaces())
        return full(model, text);
    const auto common = std::size_t(std::mismatch(m_text.begin(), m_text.end(), text.begin(), text.end()).first
                                    - m_text.begin());
    // The split's space and the letter after it must be unchanged, so that the new text splits
    // there too.
    if (common < 2)
        return full(model, text);
    std::size_t kept = 0;
    const std::size_t split = splitBefore(common - 2, kept);
    if (split == 0)
        return full(model, text);

    const auto tail = model.tokenize(text.substr(split), false);
    std::vector<LlamaToken> tokens(m_tokens.begin(), m_tokens.begin() + std::ptrdiff_t(kept));
    tokens.insert(tokens.end(), tail.begin(), tail.end());
    std::vector<std::size_t> ends(m_tokenEnds.begin(), m_tokenEnds.begin() + std::ptrdiff_t(kept));
    if (tail.empty() || !appendEnds(model, tail, split, text.size(), ends))
        return full(model, text);
    m_lastTokenizedBytes = text.size() - split;
    m_text = text;
    m_tokens = tokens;
    m_tokenEnds = std::move(ends);
    return tokens;
}

} // namespace veln
