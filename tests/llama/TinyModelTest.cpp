// The tiny models the build writes, run through llama.cpp itself: tokenizer, batch decode, sampler
// chain, KV trimming of sequence 0, and the deterministic model's fixed continuation.
#include "support/TinyModels.h"

#include <gtest/gtest.h>
#include <llama.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

struct ModelDeleter {
    void operator()(llama_model* m) const { llama_model_free(m); }
};
struct ContextDeleter {
    void operator()(llama_context* c) const { llama_free(c); }
};
struct SamplerDeleter {
    void operator()(llama_sampler* s) const { llama_sampler_free(s); }
};
using ModelPtr = std::unique_ptr<llama_model, ModelDeleter>;
using ContextPtr = std::unique_ptr<llama_context, ContextDeleter>;
using SamplerPtr = std::unique_ptr<llama_sampler, SamplerDeleter>;

class Batch {
public:
    explicit Batch(int32_t capacity) : m_batch(llama_batch_init(capacity, 0, 1)) {}
    ~Batch() { llama_batch_free(m_batch); }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Tokens at consecutive positions from `start` in sequence 0; logits for the last one only.
    llama_batch& fill(const std::vector<llama_token>& tokens, size_t from, llama_pos start)
    {
        m_batch.n_tokens = 0;
        for (size_t i = from; i < tokens.size(); ++i) {
            const int32_t k = m_batch.n_tokens++;
            m_batch.token[k] = tokens[i];
            m_batch.pos[k] = start + llama_pos(i - from);
            m_batch.n_seq_id[k] = 1;
            m_batch.seq_id[k][0] = 0;
            m_batch.logits[k] = i + 1 == tokens.size();
        }
        return m_batch;
    }

private:
    llama_batch m_batch;
};

ModelPtr loadModel(const char* path)
{
    return ModelPtr(llama_model_load_from_file(path, llama_model_default_params()));
}

ContextPtr newContext(llama_model* model, llama_flash_attn_type flashAttention)
{
    llama_context_params params = llama_context_default_params();
    params.n_ctx = 1024;
    params.n_batch = 1024;
    params.n_threads = 1;
    params.n_threads_batch = 1;
    params.flash_attn_type = flashAttention;
    return ContextPtr(llama_init_from_model(model, params));
}

std::vector<llama_token> tokenize(const llama_vocab* vocab, const std::string& text, bool special)
{
    std::vector<llama_token> tokens(text.size() + 2);
    const int32_t n = llama_tokenize(vocab, text.data(), int32_t(text.size()), tokens.data(),
                                     int32_t(tokens.size()), false, special);
    tokens.resize(size_t(std::max(n, 0)));
    return tokens;
}

std::string piece(const llama_vocab* vocab, llama_token token)
{
    char buffer[64];
    const int32_t n = llama_token_to_piece(vocab, token, buffer, sizeof buffer, 0, false);
    return std::string(buffer, size_t(std::max(n, 0)));
}

std::vector<float> lastLogits(llama_context* ctx, int32_t vocabSize)
{
    const float* logits = llama_get_logits_ith(ctx, -1);
    return logits ? std::vector<float>(logits, logits + vocabSize) : std::vector<float>{};
}

SamplerPtr samplerChain(int32_t vocabSize, float temperature, uint32_t seed)
{
    SamplerPtr chain(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_penalties(vocabSize, 64, 1.2f, 0.0f, 0.0f));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_top_k(40));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_top_p(0.95f, 1));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_temp(temperature));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(seed));
    return chain;
}

SamplerPtr greedy()
{
    SamplerPtr chain(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    llama_sampler_chain_add(chain.get(), llama_sampler_init_greedy());
    return chain;
}

// Decodes the prompt, then samples up to `limit` tokens; answers the pieces and whether generation
// ended on an end-of-generation token.
struct Generation {
    std::string text;
    std::vector<llama_token> tokens;
    bool ended = false;
};

Generation generate(llama_model* model, llama_sampler* sampler, const std::string& prompt, int limit)
{
    const llama_vocab* vocab = llama_model_get_vocab(model);
    ContextPtr ctx = newContext(model, LLAMA_FLASH_ATTN_TYPE_DISABLED);
    Generation out;
    if (!ctx)
        return out;
    const auto tokens = tokenize(vocab, prompt, false);
    Batch batch(int32_t(tokens.size()) + 1);
    if (tokens.empty() || llama_decode(ctx.get(), batch.fill(tokens, 0, 0)) != 0)
        return out;
    auto position = llama_pos(tokens.size());
    for (int i = 0; i < limit; ++i) {
        const llama_token next = llama_sampler_sample(sampler, ctx.get(), -1);
        if (llama_vocab_is_eog(vocab, next)) {
            out.ended = true;
            break;
        }
        out.tokens.push_back(next);
        out.text += piece(vocab, next);
        if (llama_decode(ctx.get(), batch.fill({next}, 0, position++)) != 0)
            break;
    }
    return out;
}

class TinyModelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        llama_backend_init();
        s_random = loadModel(veln::TinyModels::kRandomPath).release();
        s_deterministic = loadModel(veln::TinyModels::kDeterministicPath).release();
    }
    static void TearDownTestSuite()
    {
        ModelPtr(s_random).reset();
        ModelPtr(s_deterministic).reset();
        s_random = s_deterministic = nullptr;
        llama_backend_free();
    }
    void SetUp() override
    {
        ASSERT_NE(s_random, nullptr) << "cannot load " << veln::TinyModels::kRandomPath;
        ASSERT_NE(s_deterministic, nullptr) << "cannot load " << veln::TinyModels::kDeterministicPath;
    }

    static inline llama_model* s_random = nullptr;
    static inline llama_model* s_deterministic = nullptr;
};

TEST_F(TinyModelTest, VocabularyIsTrimmedWithSpecialTokensRenumbered)
{
    const llama_vocab* vocab = llama_model_get_vocab(s_random);
    // 8,192 byte and merge tokens, then <|endoftext|>, <|im_start|>, <|im_end|>.
    EXPECT_EQ(llama_vocab_n_tokens(vocab), 8195);
    EXPECT_EQ(llama_vocab_eos(vocab), 8192);
    EXPECT_STREQ(llama_vocab_get_text(vocab, 8192), "<|endoftext|>");
    EXPECT_TRUE(llama_vocab_is_eog(vocab, 8192));
    EXPECT_EQ(tokenize(vocab, "<|im_start|>", true), std::vector<llama_token>{8193});
    EXPECT_STREQ(llama_vocab_get_text(vocab, 8191), "_app");
}

TEST_F(TinyModelTest, TokenizerRoundTripsTextWithRealMerges)
{
    const llama_vocab* vocab = llama_model_get_vocab(s_random);
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"plain words", "I wanted to follow up on our call"},
        {"punctuation and digits", "It costs 3.50 now. Then more!"},
        {"accents and emoji", "Caf\xC3\xA9 na\xC3\xAFve \xF0\x9F\x91\x8D"},
        {"leading spaces and line feed", "  two spaces\nnext line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tokens = tokenize(vocab, c.text, false);
        ASSERT_FALSE(tokens.empty());
        std::string back;
        for (const auto t : tokens) {
            EXPECT_LT(t, 8192) << "ordinary text must not produce special tokens";
            back += piece(vocab, t);
        }
        EXPECT_EQ(back, c.text);
    }
    // Common words are single merged tokens, not bytes: the trimmed merges still apply.
    EXPECT_EQ(tokenize(vocab, " the", false).size(), 1u);
    EXPECT_LT(tokenize(vocab, "I wanted to follow up on our call", false).size(), 12u);
}

TEST_F(TinyModelTest, SamplerChainIsReproducibleAndRandomModelVariesItsTokens)
{
    const int32_t vocabSize = llama_vocab_n_tokens(llama_model_get_vocab(s_random));
    auto first = samplerChain(vocabSize, 0.8f, 1234);
    auto again = samplerChain(vocabSize, 0.8f, 1234);
    const auto a = generate(s_random, first.get(), "Thanks so much for", 12);
    const auto b = generate(s_random, again.get(), "Thanks so much for", 12);
    ASSERT_FALSE(a.tokens.empty());
    EXPECT_EQ(a.tokens, b.tokens);
    for (const auto t : a.tokens)
        EXPECT_LT(t, vocabSize);

    // A random model with a separate output matrix does not collapse onto one repeated token.
    auto plain = greedy();
    const auto g = generate(s_random, plain.get(), "Thanks so much for", 12);
    std::vector<llama_token> distinct = g.tokens;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_GT(distinct.size(), 1u);
}

// Trimming sequence 0 back to a shared prefix and decoding only the new suffix must leave the model in
// the same state as decoding the whole prompt from scratch.
TEST_F(TinyModelTest, TrimmedMemoryPlusSuffixMatchesFullDecode)
{
    const llama_vocab* vocab = llama_model_get_vocab(s_random);
    const int32_t vocabSize = llama_vocab_n_tokens(vocab);
    const struct {
        const char* name;
        llama_flash_attn_type flashAttention;
    } cases[] = {{"flash attention off", LLAMA_FLASH_ATTN_TYPE_DISABLED},
                 {"flash attention on", LLAMA_FLASH_ATTN_TYPE_ENABLED}};
    const auto before = tokenize(vocab, "Let me know if you want the report before Friday", false);
    const auto after = tokenize(vocab, "Let me know if you need anything else from me today", false);
    size_t shared = 0;
    while (shared < before.size() && shared < after.size() && before[shared] == after[shared])
        ++shared;
    ASSERT_GT(shared, 2u);
    ASSERT_LT(shared, after.size());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ContextPtr ctx = newContext(s_random, c.flashAttention);
        ASSERT_NE(ctx, nullptr);
        Batch batch(int32_t(std::max(before.size(), after.size())));
        llama_memory_t memory = llama_get_memory(ctx.get());

        ASSERT_EQ(llama_decode(ctx.get(), batch.fill(before, 0, 0)), 0);
        ASSERT_TRUE(llama_memory_seq_rm(memory, 0, llama_pos(shared), -1));
        ASSERT_EQ(llama_decode(ctx.get(), batch.fill(after, shared, llama_pos(shared))), 0);
        const auto reused = lastLogits(ctx.get(), vocabSize);

        llama_memory_clear(memory, true);
        ASSERT_EQ(llama_decode(ctx.get(), batch.fill(after, 0, 0)), 0);
        const auto full = lastLogits(ctx.get(), vocabSize);

        ASSERT_EQ(reused.size(), full.size());
        float worst = 0;
        for (size_t i = 0; i < full.size(); ++i)
            worst = std::max(worst, std::fabs(reused[i] - full[i]));
        EXPECT_LT(worst, 1e-3f);
        EXPECT_EQ(std::max_element(reused.begin(), reused.end()) - reused.begin(),
                  std::max_element(full.begin(), full.end()) - full.begin());

        // Without the trim the stale tail stays in memory and the logits differ: the check above
        // would catch a trim that silently did nothing.
        llama_memory_clear(memory, true);
        ASSERT_EQ(llama_decode(ctx.get(), batch.fill(before, 0, 0)), 0);
        ASSERT_TRUE(llama_memory_seq_rm(memory, 0, llama_pos(before.size()), -1));
        if (llama_decode(ctx.get(), batch.fill(after, shared, llama_pos(before.size()))) == 0) {
            const auto stale = lastLogits(ctx.get(), vocabSize);
            float diff = 0;
            for (size_t i = 0; i < full.size(); ++i)
                diff = std::max(diff, std::fabs(stale[i] - full[i]));
            EXPECT_GT(diff, 1e-2f);
        }
    }
}

TEST_F(TinyModelTest, DeterministicModelContinuesAnyPromptWithItsText)
{
    const int32_t vocabSize = llama_vocab_n_tokens(llama_model_get_vocab(s_deterministic));
    const std::string text = veln::TinyModels::kDeterministicText;
    const struct {
        const char* name;
        std::string prompt;
        float temperature; // 0 = greedy
        std::string expected;
    } cases[] = {
        {"greedy, short prompt", "Hi", 0, text},
        {"greedy, sentence", "I wanted to follow up on our call", 0, text},
        {"greedy, trailing punctuation", "Thanks so much,", 0, text},
        {"sampled like the engine", "Looking forward to", 0.3f, text},
        {"sampled hot", "Here is a summary of the project", 1.5f, text},
        {"sampled, non-ASCII prompt", "Caf\xC3\xA9 au lait", 1.0f, text},
        {"prompt ends on one of the text's tokens", "See you next", 0, " week!"},
        {"prompt ends on the text's last token", "Wow!", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto sampler = c.temperature > 0 ? samplerChain(vocabSize, c.temperature, 42) : greedy();
        const auto g = generate(s_deterministic, sampler.get(), c.prompt, 20);
        EXPECT_EQ(g.text, c.expected);
        EXPECT_TRUE(g.ended) << "the text must be followed by end of generation";
    }
}

} // namespace
