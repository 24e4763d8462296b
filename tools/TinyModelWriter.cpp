// Writes the tiny GGUF models the tests and benchmarks run through llama.cpp, at build time:
//
//   tiny-random.gguf         qwen3, 2 layers, width 64, seeded random weights, q8_0. Real BPE
//                            tokenizer: the qwen2 vocabulary trimmed to its first 8,192 tokens.
//   tiny-deterministic.gguf  same tokenizer; every prompt continues with a fixed text, then the
//                            end-of-generation token (construction below).
//
// Usage: veln_tiny_model_writer <output folder> <ggml-vocab-qwen2.gguf>
//
// The deterministic model makes the logits a function of the current token alone. Every attention
// and feed-forward matrix is zero, so each layer adds nothing and the residual stream that reaches
// the output norm is the token's embedding. Token embeddings are one-hot "class" vectors: class 0 for
// every token outside the text, class i for the text's i-th token. After the RMS norm a one-hot
// vector becomes sqrt(width) on its axis, and the output matrix maps class 0 to the text's first
// token, class i to token i+1 and the last class to end of generation, with a logit gap of 40 over
// every other token. Sampling at any temperature the engine uses therefore picks the same token as
// greedy decoding. The text's tokens must be distinct, which the writer checks.
#include "TinyModels.h"

#include <ggml.h>
#include <gguf.h>
#include <llama.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kKeptTokens = 8192;     // bytes 0-255, then one token per merge
constexpr int kKeptMerges = kKeptTokens - 256;
constexpr int32_t kTokenTypeControl = 3;
constexpr uint32_t kSeed = 20240611;
constexpr uint32_t kFileTypeQ8 = 7; // llama.cpp's "mostly q8_0"

struct Shape {
    uint32_t width;
    uint32_t layers;
    uint32_t heads;
    uint32_t feedForward;
};

struct TensorSpec {
    std::string name;
    int64_t ne0;
    int64_t ne1; // 1 for vectors
    ggml_type type;
    std::vector<float> values;
};

[[noreturn]] void fail(const std::string& why)
{
    throw std::runtime_error(why);
}

// The tokenizer keys of the vocabulary file, with the vocabulary cut to kKeptTokens plus the control
// tokens (renumbered to follow them) and the merges cut to the ones that build the kept tokens.
class TrimmedTokenizer {
public:
    explicit TrimmedTokenizer(const std::string& vocabPath)
    {
        gguf_init_params params{true, nullptr};
        m_source = gguf_init_from_file(vocabPath.c_str(), params);
        if (!m_source)
            fail("cannot read vocabulary " + vocabPath);
        const int64_t tokensKey = requireKey("tokenizer.ggml.tokens");
        const int64_t typesKey = requireKey("tokenizer.ggml.token_type");
        const int64_t mergesKey = requireKey("tokenizer.ggml.merges");
        const auto count = static_cast<int64_t>(gguf_get_arr_n(m_source, tokensKey));
        const auto* types = static_cast<const int32_t*>(gguf_get_arr_data(m_source, typesKey));
        if (count < kKeptTokens || gguf_get_arr_n(m_source, mergesKey) < size_t{kKeptMerges})
            fail("vocabulary too small");

        for (int64_t id = 0; id < count; ++id) {
            if (id < kKeptTokens || types[id] == kTokenTypeControl) {
                m_newId[id] = static_cast<int32_t>(m_tokens.size());
                m_tokens.emplace_back(gguf_get_arr_str(m_source, tokensKey, static_cast<size_t>(id)));
                m_types.push_back(types[id]);
            }
        }
        for (int i = 0; i < kKeptMerges; ++i) {
            std::string merge = gguf_get_arr_str(m_source, mergesKey, static_cast<size_t>(i));
            const auto space = merge.find(' ');
            // Trimming is only sound when merge i builds token 256 + i.
            if (space == std::string::npos
                || merge.substr(0, space) + merge.substr(space + 1) != m_tokens[size_t(256 + i)])
                fail("merge " + std::to_string(i) + " does not build token " + std::to_string(256 + i));
            m_merges.push_back(std::move(merge));
        }
    }

    ~TrimmedTokenizer() { gguf_free(m_source); }
    TrimmedTokenizer(const TrimmedTokenizer&) = delete;
    TrimmedTokenizer& operator=(const TrimmedTokenizer&) = delete;

    size_t size() const { return m_tokens.size(); }

    void writeInto(gguf_context* out) const
    {
        for (int64_t key = 0; key < gguf_get_n_kv(m_source); ++key) {
            const std::string name = gguf_get_key(m_source, key);
            if (name.rfind("tokenizer.", 0) != 0)
                continue;
            if (name == "tokenizer.ggml.tokens") {
                std::vector<const char*> texts;
                for (const auto& t : m_tokens)
                    texts.push_back(t.c_str());
                gguf_set_arr_str(out, name.c_str(), texts.data(), texts.size());
            } else if (name == "tokenizer.ggml.token_type") {
                gguf_set_arr_data(out, name.c_str(), GGUF_TYPE_INT32, m_types.data(), m_types.size());
            } else if (name == "tokenizer.ggml.merges") {
                std::vector<const char*> texts;
                for (const auto& m : m_merges)
                    texts.push_back(m.c_str());
                gguf_set_arr_str(out, name.c_str(), texts.data(), texts.size());
            } else if (name.size() > 9 && name.compare(name.size() - 9, 9, "_token_id") == 0) {
                const auto found = m_newId.find(gguf_get_val_u32(m_source, key));
                if (found == m_newId.end())
                    fail(name + " names a token that was trimmed away");
                gguf_set_val_u32(out, name.c_str(), static_cast<uint32_t>(found->second));
            } else {
                copyScalar(out, key, name);
            }
        }
    }

private:
    int64_t requireKey(const char* name) const
    {
        const int64_t key = gguf_find_key(m_source, name);
        if (key < 0)
            fail(std::string("vocabulary lacks ") + name);
        return key;
    }

    void copyScalar(gguf_context* out, int64_t key, const std::string& name) const
    {
        switch (gguf_get_kv_type(m_source, key)) {
        case GGUF_TYPE_STRING: gguf_set_val_str(out, name.c_str(), gguf_get_val_str(m_source, key)); break;
        case GGUF_TYPE_BOOL: gguf_set_val_bool(out, name.c_str(), gguf_get_val_bool(m_source, key)); break;
        case GGUF_TYPE_UINT32: gguf_set_val_u32(out, name.c_str(), gguf_get_val_u32(m_source, key)); break;
        case GGUF_TYPE_INT32: gguf_set_val_i32(out, name.c_str(), gguf_get_val_i32(m_source, key)); break;
        case GGUF_TYPE_FLOAT32: gguf_set_val_f32(out, name.c_str(), gguf_get_val_f32(m_source, key)); break;
        default: fail("unexpected tokenizer key type for " + name);
        }
    }

    gguf_context* m_source = nullptr;
    std::vector<std::string> m_tokens;
    std::vector<int32_t> m_types;
    std::vector<std::string> m_merges;
    std::map<int64_t, int32_t> m_newId;
};

void setArchitecture(gguf_context* out, const Shape& shape, const char* name)
{
    gguf_set_val_str(out, "general.architecture", "qwen3");
    gguf_set_val_str(out, "general.name", name);
    gguf_set_val_u32(out, "general.file_type", kFileTypeQ8);
    gguf_set_val_u32(out, "qwen3.context_length", 4096);
    gguf_set_val_u32(out, "qwen3.embedding_length", shape.width);
    gguf_set_val_u32(out, "qwen3.block_count", shape.layers);
    gguf_set_val_u32(out, "qwen3.feed_forward_length", shape.feedForward);
    gguf_set_val_u32(out, "qwen3.attention.head_count", shape.heads);
    gguf_set_val_u32(out, "qwen3.attention.head_count_kv", shape.heads);
    gguf_set_val_f32(out, "qwen3.attention.layer_norm_rms_epsilon", 1e-6f);
    gguf_set_val_f32(out, "qwen3.rope.freq_base", 10000.0f);
}

// Fills every tensor of the architecture; `fill` chooses the values of each one.
template <typename Fill>
std::vector<TensorSpec> qwen3Tensors(const Shape& shape, int64_t vocab, Fill fill)
{
    const int64_t w = shape.width;
    const int64_t headDim = w / shape.heads;
    std::vector<TensorSpec> specs;
    auto addMatrix = [&](std::string name, int64_t ne0, int64_t ne1) {
        specs.push_back({name, ne0, ne1, GGML_TYPE_Q8_0, fill(name, ne0, ne1)});
    };
    auto addVector = [&](std::string name, int64_t n) {
        specs.push_back({name, n, 1, GGML_TYPE_F32, fill(name, n, 1)});
    };
    addMatrix("token_embd.weight", w, vocab);
    addVector("output_norm.weight", w);
    addMatrix("output.weight", w, vocab);
    for (uint32_t layer = 0; layer < shape.layers; ++layer) {
        const std::string blk = "blk." + std::to_string(layer) + ".";
        addVector(blk + "attn_norm.weight", w);
        addMatrix(blk + "attn_q.weight", w, w);
        addMatrix(blk + "attn_k.weight", w, w);
        addMatrix(blk + "attn_v.weight", w, w);
        addMatrix(blk + "attn_output.weight", w, w);
        addVector(blk + "attn_q_norm.weight", headDim);
        addVector(blk + "attn_k_norm.weight", headDim);
        addVector(blk + "ffn_norm.weight", w);
        addMatrix(blk + "ffn_gate.weight", w, shape.feedForward);
        addMatrix(blk + "ffn_up.weight", w, shape.feedForward);
        addMatrix(blk + "ffn_down.weight", shape.feedForward, w);
    }
    return specs;
}

// Written to a temporary name and renamed, so an interrupted build never leaves half a model.
void writeModel(const std::filesystem::path& path, const TrimmedTokenizer& tokenizer, const Shape& shape,
                const char* name, const std::vector<TensorSpec>& specs)
{
    size_t bytes = 0;
    for (const auto& s : specs)
        bytes += ggml_row_size(s.type, s.ne0) * size_t(s.ne1) + ggml_tensor_overhead() + 64;
    ggml_init_params params{bytes + (1u << 16), nullptr, false};
    ggml_context* tensors = ggml_init(params);
    gguf_context* out = gguf_init_empty();
    setArchitecture(out, shape, name);
    tokenizer.writeInto(out);
    for (const auto& s : specs) {
        ggml_tensor* t = s.ne1 == 1 ? ggml_new_tensor_1d(tensors, s.type, s.ne0)
                                    : ggml_new_tensor_2d(tensors, s.type, s.ne0, s.ne1);
        ggml_set_name(t, s.name.c_str());
        if (s.type == GGML_TYPE_F32)
            std::copy(s.values.begin(), s.values.end(), static_cast<float*>(t->data));
        else
            ggml_quantize_chunk(s.type, s.values.data(), t->data, 0, s.ne1, s.ne0, nullptr);
        gguf_add_tensor(out, t);
    }
    const auto temporary = path.string() + ".partial";
    const bool written = gguf_write_to_file(out, temporary.c_str(), false);
    gguf_free(out);
    ggml_free(tensors);
    if (!written)
        fail("cannot write " + temporary);
    std::filesystem::rename(temporary, path);
}

std::vector<TensorSpec> randomWeights(const Shape& shape, int64_t vocab)
{
    std::mt19937 rng(kSeed);
    // Uniform in [-scale, scale] from the raw generator, which is the same on every platform.
    auto uniform = [&rng](float scale) {
        return scale * (2.0f * static_cast<float>(rng()) / 4294967296.0f - 1.0f);
    };
    return qwen3Tensors(shape, vocab, [&](const std::string& name, int64_t ne0, int64_t ne1) {
        std::vector<float> v(size_t(ne0 * ne1));
        const bool norm = name.find("norm") != std::string::npos;
        // Output logits spread by a few units: varied samples, no single token dominating.
        const float scale = norm ? 0.2f : name == "output.weight" ? 0.5f : 1.0f / std::sqrt(float(ne0));
        for (auto& x : v)
            x = norm ? 1.0f + uniform(scale) : uniform(scale);
        return v;
    });
}

std::vector<llama_token> tokenizeWith(const std::filesystem::path& modelPath, const std::string& text,
                                      llama_token& endOfGeneration)
{
    llama_model_params params = llama_model_default_params();
    params.vocab_only = true;
    llama_model* model = llama_model_load_from_file(modelPath.c_str(), params);
    if (!model)
        fail("cannot load the vocabulary of " + modelPath.string());
    const llama_vocab* vocab = llama_model_get_vocab(model);
    std::vector<llama_token> tokens(text.size() + 4);
    const int32_t n = llama_tokenize(vocab, text.data(), int32_t(text.size()), tokens.data(),
                                     int32_t(tokens.size()), false, false);
    endOfGeneration = llama_vocab_eos(vocab);
    bool special = false;
    for (int32_t i = 0; i < n; ++i)
        special = special || llama_vocab_is_eog(vocab, tokens[size_t(i)]);
    llama_model_free(model);
    if (n <= 0 || special)
        fail("cannot tokenize the deterministic text");
    tokens.resize(size_t(n));
    if (std::set<llama_token>(tokens.begin(), tokens.end()).size() != tokens.size())
        fail("the deterministic text repeats a token");
    return tokens;
}

std::vector<TensorSpec> deterministicWeights(const Shape& shape, int64_t vocab,
                                             const std::vector<llama_token>& text, llama_token eog)
{
    const int64_t width = shape.width;
    const auto classes = int64_t(text.size()) + 1;
    if (classes > width)
        fail("the deterministic text is longer than the model is wide");
    std::vector<int64_t> classOf(size_t(vocab), 0);
    for (size_t i = 0; i < text.size(); ++i)
        classOf[size_t(text[i])] = int64_t(i) + 1;
    const float gap = 40.0f / std::sqrt(float(width));
    return qwen3Tensors(shape, vocab, [&](const std::string& name, int64_t ne0, int64_t ne1) {
        std::vector<float> v(size_t(ne0 * ne1), 0.0f);
        if (name.find("norm") != std::string::npos) {
            std::fill(v.begin(), v.end(), 1.0f);
        } else if (name == "token_embd.weight") {
            for (int64_t token = 0; token < ne1; ++token)
                v[size_t(token * width + classOf[size_t(token)])] = 1.0f;
        } else if (name == "output.weight") {
            for (int64_t c = 0; c < classes; ++c) {
                const llama_token next = c < int64_t(text.size()) ? text[size_t(c)] : eog;
                v[size_t(int64_t(next) * width + c)] = gap;
            }
        }
        return v;
    });
}

void quietLog(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR)
        std::fputs(text, stderr);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> <ggml-vocab-qwen2.gguf>\n", argv[0]);
        return 2;
    }
    llama_log_set(quietLog, nullptr);
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        const TrimmedTokenizer tokenizer(argv[2]);
        const auto vocab = int64_t(tokenizer.size());

        const Shape randomShape{64, 2, 2, 128};
        const auto randomPath = folder / veln::TinyModels::kRandomFileName;
        writeModel(randomPath, tokenizer, randomShape, "tiny-random", randomWeights(randomShape, vocab));

        llama_backend_init();
        llama_token eog = 0;
        const auto text = tokenizeWith(randomPath, veln::TinyModels::kDeterministicText, eog);
        llama_backend_free();
        const Shape fixedShape{64, 1, 2, 64};
        writeModel(folder / veln::TinyModels::kDeterministicFileName, tokenizer, fixedShape,
                   "tiny-deterministic", deterministicWeights(fixedShape, vocab, text, eog));
        ggml_quantize_free();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veln_tiny_model_writer: %s\n", e.what());
        return 1;
    }
    return 0;
}
