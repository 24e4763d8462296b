// How the deterministic models work: the logits are a function of the current token alone. Each
// block's output projections (attention output, feed-forward down) are zero, so no block adds
// anything and the residual stream that reaches the output norm is the token's embedding; the
// blocks' other matrices are zero in the tiny model and seeded random in the real-shape one, which
// then computes exactly what a real model of its shape computes. Token embeddings are one-hot
// "class" vectors: class 0 for every token outside the text, class i for the text's i-th token.
// After the RMS norm a one-hot vector becomes sqrt(width) on its axis, and the output matrix maps
// class 0 to the text's first token, class i to token i+1 and the last class to end of generation,
// with a logit gap of 40 over every other token. Sampling at any temperature the engine uses
// therefore picks the same token as greedy decoding. The text's tokens must be distinct.
#include "ModelWriter.h"

#include "TinyModels.h"

#include <ggml.h>
#include <gguf.h>
#include <llama.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace veln::ModelWriter {
namespace {

constexpr int kKeptTokens = 8192; // bytes 0-255, then one token per merge
constexpr int kKeptMerges = kKeptTokens - 256;
constexpr int32_t kTokenTypeControl = 3;
constexpr uint32_t kSeed = 20240611;
constexpr uint32_t kFileTypeQ8 = 7; // llama.cpp's "mostly q8_0"
// Rows generated and quantized at a time, so a large model never exists as floats in memory.
constexpr int64_t kRowsPerChunk = 256;

struct Shape {
    uint32_t width;
    uint32_t layers;
    uint32_t heads;
    uint32_t kvHeads;
    uint32_t headDim;
    uint32_t feedForward;
};

struct TensorSpec {
    std::string name;
    int64_t ne0;
    int64_t ne1; // 1 for vectors
    ggml_type type;
};

// Writes `rows` rows of ne0 values, from `firstRow` on. Called for every tensor in file order and
// for its rows in ascending order, so a fill may draw from one random stream.
using Fill = std::function<void(const TensorSpec& spec, int64_t firstRow, int64_t rows, float* out)>;

[[noreturn]] void fail(const std::string& why)
{
    throw std::runtime_error(why);
}

// The tokenizer keys of the vocabulary file: all of them, or with the vocabulary cut to kKeptTokens
// plus the control tokens (renumbered to follow them) and the merges cut to the ones that build the
// kept tokens.
class Tokenizer {
public:
    enum class Vocabulary { trimmed, full };

    Tokenizer(const std::string& vocabPath, Vocabulary vocabulary) : m_vocabulary(vocabulary)
    {
        gguf_init_params params{true, nullptr};
        m_source = gguf_init_from_file(vocabPath.c_str(), params);
        if (!m_source)
            fail("cannot read vocabulary " + vocabPath);
        const int64_t tokensKey = requireKey("tokenizer.ggml.tokens");
        const int64_t typesKey = requireKey("tokenizer.ggml.token_type");
        const int64_t mergesKey = requireKey("tokenizer.ggml.merges");
        const auto count = static_cast<int64_t>(gguf_get_arr_n(m_source, tokensKey));
        if (vocabulary == Vocabulary::full) {
            m_size = size_t(count);
            return;
        }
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
        m_size = m_tokens.size();
    }

    ~Tokenizer() { gguf_free(m_source); }
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    size_t size() const { return m_size; }

    void writeInto(gguf_context* out) const
    {
        for (int64_t key = 0; key < gguf_get_n_kv(m_source); ++key) {
            const std::string name = gguf_get_key(m_source, key);
            if (name.rfind("tokenizer.", 0) != 0)
                continue;
            if (m_vocabulary == Vocabulary::full) {
                copyKey(out, key, name);
            } else if (name == "tokenizer.ggml.tokens") {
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
                copyKey(out, key, name);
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

    // Copies one key as it is.
    void copyKey(gguf_context* out, int64_t key, const std::string& name) const
    {
        switch (gguf_get_kv_type(m_source, key)) {
        case GGUF_TYPE_STRING: gguf_set_val_str(out, name.c_str(), gguf_get_val_str(m_source, key)); break;
        case GGUF_TYPE_BOOL: gguf_set_val_bool(out, name.c_str(), gguf_get_val_bool(m_source, key)); break;
        case GGUF_TYPE_UINT32: gguf_set_val_u32(out, name.c_str(), gguf_get_val_u32(m_source, key)); break;
        case GGUF_TYPE_INT32: gguf_set_val_i32(out, name.c_str(), gguf_get_val_i32(m_source, key)); break;
        case GGUF_TYPE_FLOAT32: gguf_set_val_f32(out, name.c_str(), gguf_get_val_f32(m_source, key)); break;
        case GGUF_TYPE_ARRAY: {
            const size_t n = gguf_get_arr_n(m_source, key);
            if (gguf_get_arr_type(m_source, key) == GGUF_TYPE_STRING) {
                std::vector<const char*> texts;
                texts.reserve(n);
                for (size_t i = 0; i < n; ++i)
                    texts.push_back(gguf_get_arr_str(m_source, key, i));
                gguf_set_arr_str(out, name.c_str(), texts.data(), texts.size());
            } else {
                gguf_set_arr_data(out, name.c_str(), gguf_get_arr_type(m_source, key),
                                  gguf_get_arr_data(m_source, key), n);
            }
            break;
        }
        default: fail("unexpected tokenizer key type for " + name);
        }
    }

    Vocabulary m_vocabulary;
    gguf_context* m_source = nullptr;
    size_t m_size = 0;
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
    gguf_set_val_u32(out, "qwen3.attention.head_count_kv", shape.kvHeads);
    if (shape.headDim * shape.heads != shape.width) {
        gguf_set_val_u32(out, "qwen3.attention.key_length", shape.headDim);
        gguf_set_val_u32(out, "qwen3.attention.value_length", shape.headDim);
    }
    gguf_set_val_f32(out, "qwen3.attention.layer_norm_rms_epsilon", 1e-6f);
    gguf_set_val_f32(out, "qwen3.rope.freq_base", 10000.0f);
}

std::vector<TensorSpec> qwen3Tensors(const Shape& shape, int64_t vocab)
{
    const int64_t w = shape.width;
    const int64_t q = int64_t(shape.heads) * shape.headDim;
    const int64_t kv = int64_t(shape.kvHeads) * shape.headDim;
    std::vector<TensorSpec> specs;
    auto matrix = [&](std::string name, int64_t ne0, int64_t ne1) {
        specs.push_back({std::move(name), ne0, ne1, GGML_TYPE_Q8_0});
    };
    auto vector = [&](std::string name, int64_t n) { specs.push_back({std::move(name), n, 1, GGML_TYPE_F32}); };
    matrix("token_embd.weight", w, vocab);
    vector("output_norm.weight", w);
    matrix("output.weight", w, vocab);
    for (uint32_t layer = 0; layer < shape.layers; ++layer) {
        const std::string blk = "blk." + std::to_string(layer) + ".";
        vector(blk + "attn_norm.weight", w);
        matrix(blk + "attn_q.weight", w, q);
        matrix(blk + "attn_k.weight", w, kv);
        matrix(blk + "attn_v.weight", w, kv);
        matrix(blk + "attn_output.weight", q, w);
        vector(blk + "attn_q_norm.weight", shape.headDim);
        vector(blk + "attn_k_norm.weight", shape.headDim);
        vector(blk + "ffn_norm.weight", w);
        matrix(blk + "ffn_gate.weight", w, shape.feedForward);
        matrix(blk + "ffn_up.weight", w, shape.feedForward);
        matrix(blk + "ffn_down.weight", shape.feedForward, w);
    }
    return specs;
}

void writeModel(const std::filesystem::path& path, const Tokenizer& tokenizer, const Shape& shape,
                const char* name, const Fill& fill)
{
    const auto specs = qwen3Tensors(shape, int64_t(tokenizer.size()));
    size_t bytes = 0;
    for (const auto& s : specs)
        bytes += ggml_row_size(s.type, s.ne0) * size_t(s.ne1) + ggml_tensor_overhead() + 64;
    ggml_init_params params{bytes + (1u << 16), nullptr, false};
    ggml_context* tensors = ggml_init(params);
    if (!tensors)
        fail("cannot hold the tensors of " + path.string());
    gguf_context* out = gguf_init_empty();
    setArchitecture(out, shape, name);
    tokenizer.writeInto(out);
    std::vector<float> rows;
    for (const auto& s : specs) {
        ggml_tensor* t = s.ne1 == 1 ? ggml_new_tensor_1d(tensors, s.type, s.ne0)
                                    : ggml_new_tensor_2d(tensors, s.type, s.ne0, s.ne1);
        ggml_set_name(t, s.name.c_str());
        const size_t rowBytes = ggml_row_size(s.type, s.ne0);
        for (int64_t first = 0; first < s.ne1; first += kRowsPerChunk) {
            const int64_t count = std::min(kRowsPerChunk, s.ne1 - first);
            rows.assign(size_t(count * s.ne0), 0.0f);
            fill(s, first, count, rows.data());
            char* destination = static_cast<char*>(t->data) + size_t(first) * rowBytes;
            if (s.type == GGML_TYPE_F32)
                std::copy(rows.begin(), rows.end(), reinterpret_cast<float*>(destination));
            else
                ggml_quantize_chunk(s.type, rows.data(), destination, 0, count, s.ne0, nullptr);
        }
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

bool isNorm(const std::string& name)
{
    return name.find("norm") != std::string::npos;
}

// Uniform in [-scale, scale] from the raw generator, which is the same on every platform.
float uniform(std::mt19937& rng, float scale)
{
    return scale * (2.0f * static_cast<float>(rng()) / 4294967296.0f - 1.0f);
}

Fill randomWeights(std::shared_ptr<std::mt19937> rng)
{
    return [rng](const TensorSpec& s, int64_t, int64_t rows, float* out) {
        const bool norm = isNorm(s.name);
        // Output logits spread by a few units: varied samples, no single token dominating.
        const float scale = norm ? 0.2f : s.name == "output.weight" ? 0.5f : 1.0f / std::sqrt(float(s.ne0));
        for (int64_t i = 0; i < rows * s.ne0; ++i)
            out[i] = norm ? 1.0f + uniform(*rng, scale) : uniform(*rng, scale);
    };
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

// `blocks`: the values of the blocks' matrices other than their output projections (nothing:
// zero), drawn in file order.
Fill deterministicWeights(const Shape& shape, int64_t vocab, const std::vector<llama_token>& text, llama_token eog,
                          Fill blocks)
{
    const int64_t width = shape.width;
    const auto classes = int64_t(text.size()) + 1;
    if (classes > width)
        fail("the deterministic text is longer than the model is wide");
    auto classOf = std::make_shared<std::vector<int64_t>>(size_t(vocab), 0);
    // The class whose next token each token is, or -1.
    auto predecessorClass = std::make_shared<std::vector<int64_t>>(size_t(vocab), -1);
    for (size_t i = 0; i < text.size(); ++i)
        (*classOf)[size_t(text[i])] = int64_t(i) + 1;
    for (int64_t c = 0; c < classes; ++c)
        (*predecessorClass)[size_t(c < int64_t(text.size()) ? text[size_t(c)] : eog)] = c;
    const float gap = 40.0f / std::sqrt(float(width));
    return [=](const TensorSpec& s, int64_t firstRow, int64_t rows, float* out) {
        if (isNorm(s.name)) {
            std::fill(out, out + rows * s.ne0, 1.0f);
        } else if (s.name == "token_embd.weight") {
            for (int64_t r = 0; r < rows; ++r)
                out[r * width + (*classOf)[size_t(firstRow + r)]] = 1.0f;
        } else if (s.name == "output.weight") {
            for (int64_t r = 0; r < rows; ++r) {
                if (const int64_t c = (*predecessorClass)[size_t(firstRow + r)]; c >= 0)
                    out[r * width + c] = gap;
            }
        } else if (blocks && s.name.find("attn_output") == std::string::npos
                   && s.name.find("ffn_down") == std::string::npos) {
            blocks(s, firstRow, rows, out);
        }
    };
}

// The image projector of the tiny models: a two-layer vision transformer of width 32 over 32 × 32
// images in 16 × 16 patches (four image tokens), with the two-matrix projection into the text
// model's width of 64. Seeded random weights.
void writeTinyProjector(const std::filesystem::path& path)
{
    constexpr int64_t width = 32;
    constexpr int64_t feedForward = 64;
    constexpr int64_t textWidth = 64;
    constexpr int64_t patch = 16;
    constexpr int64_t patches = 4;
    struct Spec {
        std::string name;
        std::vector<int64_t> ne;
        ggml_type type;
    };
    std::vector<Spec> specs = {
        {"v.patch_embd.weight", {patch, patch, 3, width}, GGML_TYPE_F16},
        {"v.position_embd.weight", {width, patches}, GGML_TYPE_F32},
    };
    for (int layer = 0; layer < 2; ++layer) {
        const std::string blk = "v.blk." + std::to_string(layer) + ".";
        for (const char* m : {"attn_q", "attn_k", "attn_v", "attn_out"})
            specs.push_back({blk + m + ".weight", {width, width}, GGML_TYPE_F32});
        for (const char* n : {"ln1", "ln2"}) {
            specs.push_back({blk + n + ".weight", {width}, GGML_TYPE_F32});
            specs.push_back({blk + n + ".bias", {width}, GGML_TYPE_F32});
        }
        specs.push_back({blk + "ffn_up.weight", {width, feedForward}, GGML_TYPE_F32});
        specs.push_back({blk + "ffn_down.weight", {feedForward, width}, GGML_TYPE_F32});
    }
    specs.push_back({"mm.0.weight", {width, textWidth}, GGML_TYPE_F32});
    specs.push_back({"mm.0.bias", {textWidth}, GGML_TYPE_F32});
    specs.push_back({"mm.2.weight", {textWidth, textWidth}, GGML_TYPE_F32});
    specs.push_back({"mm.2.bias", {textWidth}, GGML_TYPE_F32});

    ggml_init_params params{size_t(4) << 20, nullptr, false};
    ggml_context* tensors = ggml_init(params);
    gguf_context* out = gguf_init_empty();
    gguf_set_val_str(out, "general.architecture", "clip");
    gguf_set_val_str(out, "general.name", "tiny-projector");
    gguf_set_val_bool(out, "clip.has_vision_encoder", true);
    gguf_set_val_str(out, "clip.projector_type", "mlp");
    gguf_set_val_bool(out, "clip.use_gelu", true);
    gguf_set_val_u32(out, "clip.vision.embedding_length", uint32_t(width));
    gguf_set_val_u32(out, "clip.vision.feed_forward_length", uint32_t(feedForward));
    gguf_set_val_u32(out, "clip.vision.block_count", 2);
    gguf_set_val_u32(out, "clip.vision.projection_dim", uint32_t(textWidth));
    gguf_set_val_u32(out, "clip.vision.attention.head_count", 2);
    gguf_set_val_f32(out, "clip.vision.attention.layer_norm_epsilon", 1e-5f);
    gguf_set_val_u32(out, "clip.vision.image_size", uint32_t(patch * 2));
    gguf_set_val_u32(out, "clip.vision.patch_size", uint32_t(patch));
    const float half[3] = {0.5f, 0.5f, 0.5f};
    gguf_set_arr_data(out, "clip.vision.image_mean", GGUF_TYPE_FLOAT32, half, 3);
    gguf_set_arr_data(out, "clip.vision.image_std", GGUF_TYPE_FLOAT32, half, 3);

    std::mt19937 rng(kSeed + 1);
    for (const auto& s : specs) {
        ggml_tensor* t = ggml_new_tensor(tensors, s.type, int(s.ne.size()), s.ne.data());
        ggml_set_name(t, s.name.c_str());
        std::vector<float> values(size_t(ggml_nelements(t)));
        const bool norm = s.name.find(".ln") != std::string::npos && s.name.ends_with(".weight");
        for (auto& v : values)
            v = norm ? 1.0f : uniform(rng, 1.0f / std::sqrt(float(s.ne[0])));
        if (s.type == GGML_TYPE_F16)
            ggml_fp32_to_fp16_row(values.data(), static_cast<ggml_fp16_t*>(t->data), int64_t(values.size()));
        else
            std::copy(values.begin(), values.end(), static_cast<float*>(t->data));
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

void quietLog(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_ERROR)
        std::fputs(text, stderr);
}

} // namespace

void writeTinyModels(const std::filesystem::path& folder, const std::filesystem::path& vocabulary)
{
    llama_log_set(quietLog, nullptr);
    std::filesystem::create_directories(folder);
    const Tokenizer tokenizer(vocabulary.string(), Tokenizer::Vocabulary::trimmed);
    const auto vocab = int64_t(tokenizer.size());

    const Shape randomShape{64, 2, 2, 2, 32, 128};
    const auto randomPath = folder / TinyModels::kRandomFileName;
    writeModel(randomPath, tokenizer, randomShape, "tiny-random", randomWeights(std::make_shared<std::mt19937>(kSeed)));

    llama_backend_init();
    llama_token eog = 0;
    const auto text = tokenizeWith(randomPath, TinyModels::kDeterministicText, eog);
    llama_backend_free();
    const Shape fixedShape{64, 1, 2, 2, 32, 64};
    writeModel(folder / TinyModels::kDeterministicFileName, tokenizer, fixedShape, "tiny-deterministic",
               deterministicWeights(fixedShape, vocab, text, eog, nullptr));
    writeTinyProjector(folder / TinyModels::kProjectorFileName);
    ggml_quantize_free();
}

void writeRealShapeModel(const std::filesystem::path& path, const std::filesystem::path& vocabulary)
{
    llama_log_set(quietLog, nullptr);
    if (!path.parent_path().empty())
        std::filesystem::create_directories(path.parent_path());
    const Tokenizer tokenizer(vocabulary.string(), Tokenizer::Vocabulary::full);
    llama_backend_init();
    llama_token eog = 0;
    const auto text = tokenizeWith(vocabulary, TinyModels::kDeterministicText, eog);
    const Shape shape{1024, 28, 16, 8, 128, 3072};
    writeModel(path, tokenizer, shape, "real-shape",
               deterministicWeights(shape, int64_t(tokenizer.size()), text, eog,
                                    randomWeights(std::make_shared<std::mt19937>(kSeed))));
    ggml_quantize_free();
}

} // namespace veln::ModelWriter
