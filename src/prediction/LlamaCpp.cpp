#include "prediction/LlamaCpp.h"

#include "prediction/LlamaLog.h"

#include <llama.h>
#include <mtmd-helper.h>
#include <mtmd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>

namespace veln {
namespace {

// Handles are shared so that a context keeps its model, and a sampler its context, alive whatever
// order the owners drop them in.
using ModelHandle = std::shared_ptr<llama_model>;
using ContextHandle = std::shared_ptr<llama_context>;
using ProjectorHandle = std::shared_ptr<mtmd_context>;
using ChunksHandle = std::unique_ptr<mtmd_input_chunks, decltype(&mtmd_input_chunks_free)>;

// An image file is handed to the library only in a format it decodes itself: anything else could
// make it start an outside decoder.
constexpr std::size_t kMaximumImageBytes = 256u << 20;

bool isKnownImageFormat(std::string_view bytes)
{
    static constexpr std::array<std::string_view, 5> signatures = {
        std::string_view("\x89PNG\r\n\x1a\n", 8), "\xFF\xD8\xFF", "BM", "GIF87a", "GIF89a"};
    for (const auto signature : signatures) {
        if (bytes.starts_with(signature))
            return true;
    }
    return false;
}

llama_flash_attn_type toLlama(FlashAttention mode)
{
    switch (mode) {
    case FlashAttention::disabled: return LLAMA_FLASH_ATTN_TYPE_DISABLED;
    case FlashAttention::enabled: return LLAMA_FLASH_ATTN_TYPE_ENABLED;
    case FlashAttention::automatic: return LLAMA_FLASH_ATTN_TYPE_AUTO;
    }
    return LLAMA_FLASH_ATTN_TYPE_ENABLED;
}

class CppSampler final : public LlamaSampler {
public:
    CppSampler(ContextHandle context, llama_sampler* chain) : m_context(std::move(context)), m_chain(chain) {}
    ~CppSampler() override { llama_sampler_free(m_chain); }
    CppSampler(const CppSampler&) = delete;
    CppSampler& operator=(const CppSampler&) = delete;

    // llama_sampler_sample also accepts the token into the chain.
    LlamaToken sample() override { return llama_sampler_sample(m_chain, m_context.get(), -1); }

private:
    ContextHandle m_context;
    llama_sampler* m_chain;
};

class CppContext final : public LlamaContext {
public:
    CppContext(ModelHandle model, ContextHandle context)
        : m_model(std::move(model)), m_context(std::move(context)),
          m_vocabSize(llama_vocab_n_tokens(llama_model_get_vocab(m_model.get())))
    {
    }
    ~CppContext() override
    {
        if (m_capacity > 0)
            llama_batch_free(m_batch);
    }
    CppContext(const CppContext&) = delete;
    CppContext& operator=(const CppContext&) = delete;

    void setThreads(int threads) override
    {
        llama_set_n_threads(m_context.get(), std::max(threads, 1), std::max(threads, 1));
    }

    bool decode(std::span<const LlamaToken> tokens, LlamaPos start) override
    {
        // llama.cpp aborts the process on a batch larger than its batch size instead of refusing
        // it, and a batch past the end of the context can only fail: both are refused here.
        if (tokens.empty() || tokens.size() > size_t(llama_n_batch(m_context.get())) || start < 0
            || std::int64_t(start) + std::int64_t(tokens.size()) > std::int64_t(llama_n_ctx(m_context.get())))
            return false;
        reserve(int32_t(tokens.size()));
        m_batch.n_tokens = 0;
        for (size_t i = 0; i < tokens.size(); ++i) {
            const int32_t k = m_batch.n_tokens++;
            m_batch.token[k] = tokens[i];
            m_batch.pos[k] = start + LlamaPos(i);
            m_batch.n_seq_id[k] = 1;
            m_batch.seq_id[k][0] = 0;
            m_batch.logits[k] = i + 1 == tokens.size();
        }
        m_decoded = llama_decode(m_context.get(), m_batch) == 0;
        return m_decoded;
    }

    std::span<const float> lastLogits() override
    {
        if (!m_decoded)
            return {};
        const float* logits = llama_get_logits_ith(m_context.get(), -1);
        return logits ? std::span<const float>(logits, size_t(m_vocabSize)) : std::span<const float>{};
    }

    bool trimSequence(LlamaPos from) override
    {
        return llama_memory_seq_rm(llama_get_memory(m_context.get()), 0, from, -1);
    }

    void clearMemory() override
    {
        llama_memory_clear(llama_get_memory(m_context.get()), true);
        m_decoded = false;
    }

    void synchronize() override { llama_synchronize(m_context.get()); }
    std::uint64_t stateBytes() override { return llama_state_get_size(m_context.get()); }

    // For the image projector, which decodes into this context itself and leaves no logits.
    llama_context* raw() const { return m_context.get(); }
    void forgetLogits() { m_decoded = false; }

    std::unique_ptr<LlamaSampler> newSampler(const LlamaSamplerSettings& s) override
    {
        llama_sampler* chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
        if (s.kind == LlamaSamplerSettings::Kind::greedy) {
            llama_sampler_chain_add(chain, llama_sampler_init_greedy());
        } else {
            llama_sampler_chain_add(chain, llama_sampler_init_penalties(m_vocabSize, s.repeatLastN,
                                                                        s.repeatPenalty, 0.0f, 0.0f));
            llama_sampler_chain_add(chain, llama_sampler_init_top_k(s.topK));
            llama_sampler_chain_add(chain, llama_sampler_init_top_p(s.topP, 1));
            llama_sampler_chain_add(chain, llama_sampler_init_temp(s.temperature));
            llama_sampler_chain_add(chain, llama_sampler_init_dist(s.seed));
        }
        return std::make_unique<CppSampler>(m_context, chain);
    }

private:
    // One batch serves the prompt and every single-token step; it only ever grows.
    void reserve(int32_t tokens)
    {
        if (tokens <= m_capacity)
            return;
        if (m_capacity > 0)
            llama_batch_free(m_batch);
        m_capacity = std::max(tokens, 512);
        m_batch = llama_batch_init(m_capacity, 0, 1);
    }

    ModelHandle m_model;
    ContextHandle m_context;
    int32_t m_vocabSize;
    llama_batch m_batch{};
    int32_t m_capacity = 0;
    bool m_decoded = false;
};

class CppImageInput final : public LlamaImageInput {
public:
    CppImageInput(ModelHandle model, ProjectorHandle projector, ChunksHandle chunks)
        : m_model(std::move(model)), m_projector(std::move(projector)), m_chunks(std::move(chunks))
    {
    }

    LlamaPos positions() const override { return mtmd_helper_get_n_pos(m_chunks.get()); }

    std::optional<LlamaPos> decode(LlamaContext& context, LlamaPos start) override
    {
        auto* cpp = dynamic_cast<CppContext*>(&context);
        if (!cpp || start < 0 || std::int64_t(start) + positions() > std::int64_t(llama_n_ctx(cpp->raw())))
            return std::nullopt;
        llama_pos next = start;
        const bool decoded = mtmd_helper_eval_chunks(m_projector.get(), cpp->raw(), m_chunks.get(), start, 0,
                                                     int32_t(llama_n_batch(cpp->raw())), false, &next)
            == 0;
        cpp->forgetLogits();
        if (!decoded)
            return std::nullopt;
        return next;
    }

private:
    ModelHandle m_model;
    ProjectorHandle m_projector;
    ChunksHandle m_chunks;
};

class CppProjector final : public LlamaProjector {
public:
    CppProjector(ModelHandle model, ProjectorHandle projector)
        : m_model(std::move(model)), m_projector(std::move(projector))
    {
    }

    std::optional<RgbImage> readImage(const std::string& path) override
    {
        std::ifstream in(path, std::ios::binary);
        std::string bytes;
        bytes.resize(kMaximumImageBytes + 1);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        bytes.resize(std::size_t(in.gcount()));
        if (bytes.empty() || bytes.size() > kMaximumImageBytes || !isKnownImageFormat(bytes))
            return std::nullopt;
        const auto wrapper = mtmd_helper_bitmap_init_from_buf(m_projector.get(),
                                                              reinterpret_cast<const unsigned char*>(bytes.data()),
                                                              bytes.size(), false, mtmd_helper_init_opt_default());
        if (wrapper.video_ctx)
            mtmd_helper_video_free(wrapper.video_ctx);
        if (!wrapper.bitmap)
            return std::nullopt;
        std::optional<RgbImage> image;
        if (!mtmd_bitmap_is_audio(wrapper.bitmap)) {
            const unsigned char* data = mtmd_bitmap_get_data(wrapper.bitmap);
            image = RgbImage{int(mtmd_bitmap_get_nx(wrapper.bitmap)), int(mtmd_bitmap_get_ny(wrapper.bitmap)),
                             std::vector<std::uint8_t>(data, data + mtmd_bitmap_get_n_bytes(wrapper.bitmap))};
        }
        mtmd_bitmap_free(wrapper.bitmap);
        if (image && !image->isValid())
            image.reset();
        return image;
    }

    std::unique_ptr<LlamaImageInput> prepare(const RgbImage& image) override
    {
        if (!image.isValid())
            return nullptr;
        std::unique_ptr<mtmd_bitmap, decltype(&mtmd_bitmap_free)> bitmap(
            mtmd_bitmap_init(uint32_t(image.width), uint32_t(image.height), image.pixels.data()), mtmd_bitmap_free);
        ChunksHandle chunks(mtmd_input_chunks_init(), mtmd_input_chunks_free);
        if (!bitmap || !chunks)
            return nullptr;
        const mtmd_input_part part{nullptr, bitmap.get()};
        const mtmd_input_part* parts[] = {&part};
        if (mtmd_tokenize_from_parts(m_projector.get(), chunks.get(), parts, 1, false) != 0)
            return nullptr;
        return std::make_unique<CppImageInput>(m_model, m_projector, std::move(chunks));
    }

private:
    ModelHandle m_model;
    ProjectorHandle m_projector;
};

class CppModel final : public LlamaModel {
public:
    explicit CppModel(ModelHandle model) : m_model(std::move(model)), m_vocab(llama_model_get_vocab(m_model.get())) {}

    std::vector<LlamaToken> tokenize(std::string_view text, bool addSpecial) const override
    {
        return tokenizeText(text, addSpecial, false);
    }

    std::vector<LlamaToken> tokenizeTemplate(std::string_view text, bool addSpecial) const override
    {
        return tokenizeText(text, addSpecial, true);
    }

    std::optional<LlamaChatTurn> userTurn() const override
    {
        const char* format = llama_model_chat_template(m_model.get(), nullptr);
        if (!format)
            return std::nullopt;
        // A text no template contains marks where the message goes.
        const std::string marker = "\x1fveln-user-message\x1f";
        const llama_chat_message message{"user", marker.c_str()};
        std::vector<char> buffer(1024);
        int32_t n = llama_chat_apply_template(format, &message, 1, true, buffer.data(), int32_t(buffer.size()));
        if (n > int32_t(buffer.size())) {
            buffer.resize(std::size_t(n));
            n = llama_chat_apply_template(format, &message, 1, true, buffer.data(), int32_t(buffer.size()));
        }
        if (n < 0 || n > int32_t(buffer.size()))
            return std::nullopt;
        const std::string formatted(buffer.data(), std::size_t(n));
        const auto at = formatted.find(marker);
        if (at == std::string::npos)
            return std::nullopt;
        return LlamaChatTurn{formatted.substr(0, at), formatted.substr(at + marker.size())};
    }

    std::unique_ptr<LlamaProjector> loadProjector(const std::string& path, int threads) override
    {
        mtmd_context_params params = mtmd_context_params_default();
        params.use_gpu = true;
        params.n_threads = std::max(threads, 1);
        params.print_timings = false;
        // Compute buffers are reserved at the first image rather than by an encode at load.
        params.warmup = false;
        mtmd_context* raw = mtmd_init_from_file(path.c_str(), m_model.get(), params);
        if (!raw)
            return nullptr;
        ProjectorHandle projector(raw, mtmd_free);
        if (!mtmd_support_vision(raw))
            return nullptr;
        return std::make_unique<CppProjector>(m_model, std::move(projector));
    }

private:
    std::vector<LlamaToken> tokenizeText(std::string_view text, bool addSpecial, bool parseSpecial) const
    {
        if (text.size() > size_t(INT32_MAX) - 2)
            return {};
        std::vector<LlamaToken> tokens(text.size() + (addSpecial ? 1 : 0) + 2);
        for (int attempt = 0; attempt < 2; ++attempt) {
            const int32_t n = llama_tokenize(m_vocab, text.data(), int32_t(text.size()), tokens.data(),
                                             int32_t(tokens.size()), addSpecial, parseSpecial);
            if (n >= 0) {
                tokens.resize(size_t(n));
                return tokens;
            }
            if (n == INT32_MIN)
                break;
            // The buffer was too small: the answer is the size needed.
            tokens.resize(size_t(-int64_t(n)));
        }
        return {};
    }

public:
    std::string piece(LlamaToken token) const override
    {
        std::string bytes(16, '\0');
        int32_t n = llama_token_to_piece(m_vocab, token, bytes.data(), int32_t(bytes.size()), 0, false);
        if (n < 0) {
            bytes.resize(size_t(-int64_t(n)));
            n = llama_token_to_piece(m_vocab, token, bytes.data(), int32_t(bytes.size()), 0, false);
        }
        bytes.resize(size_t(std::max(n, 0)));
        return bytes;
    }

    bool isEndOfGeneration(LlamaToken token) const override { return llama_vocab_is_eog(m_vocab, token); }

    // Byte-level BPE vocabularies come with a word-splitting pre-tokenizer; SentencePiece and the
    // others may add a prefix space to each call or merge across words.
    bool tokensBreakAtWordSpaces() const override { return llama_vocab_type(m_vocab) == LLAMA_VOCAB_TYPE_BPE; }

    std::int32_t vocabularySize() const override { return llama_vocab_n_tokens(m_vocab); }
    std::uint64_t weightBytes() const override { return llama_model_size(m_model.get()); }

    std::unique_ptr<LlamaContext> newContext(const LlamaContextOptions& options) override
    {
        llama_context_params params = llama_context_default_params();
        params.n_ctx = options.contextSize;
        params.n_threads = options.threads;
        params.n_threads_batch = options.threads;
        params.flash_attn_type = toLlama(options.flashAttention);
        llama_context* raw = llama_init_from_model(m_model.get(), params);
        if (!raw)
            return nullptr;
        return std::make_unique<CppContext>(m_model, ContextHandle(raw, llama_free));
    }

private:
    ModelHandle m_model;
    const llama_vocab* m_vocab;
};

} // namespace

void LlamaCpp::initialiseBackend()
{
    static std::once_flag once;
    std::call_once(once, [] {
        LlamaLog::install();
        llama_backend_init();
    });
}

std::unique_ptr<LlamaModel> LlamaCpp::loadModel(const std::string& path, const LoadProgress& progress)
{
    initialiseBackend();
    llama_model_params params = llama_model_default_params();
    params.n_gpu_layers = gpuLayers;
    if (progress) {
        params.progress_callback = [](float fraction, void* user) {
            return (*static_cast<const LoadProgress*>(user))(double(fraction));
        };
        params.progress_callback_user_data = const_cast<LoadProgress*>(&progress);
    }
    llama_model* raw = llama_model_load_from_file(path.c_str(), params);
    if (!raw)
        return nullptr;
    return std::make_unique<CppModel>(ModelHandle(raw, llama_model_free));
}

} // namespace veln
