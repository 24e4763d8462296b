#include "devtools/VLMProbe.h"

#include "base/AtomicFile.h"
#include "base/Environment.h"
#include "base/Text.h"
#include "devtools/LaunchModes.h"
#include "platform/Platform.h"
#include "platform/SystemInfo.h"
#include "prediction/LlamaCpp.h"

#include <llama.h>
#include <mtmd-helper.h>
#include <mtmd.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace veln::VLMProbe {

namespace {

template <typename T, void (*Free)(T*)>
struct ProbeFree {
    void operator()(T* p) const { Free(p); }
};
using ProbeModel = std::unique_ptr<llama_model, ProbeFree<llama_model, llama_model_free>>;
using ProbeContext = std::unique_ptr<llama_context, ProbeFree<llama_context, llama_free>>;
using ProbeMtmd = std::unique_ptr<mtmd_context, ProbeFree<mtmd_context, mtmd_free>>;
using ProbeBitmap = std::unique_ptr<mtmd_bitmap, ProbeFree<mtmd_bitmap, mtmd_bitmap_free>>;
using ProbeChunks = std::unique_ptr<mtmd_input_chunks, ProbeFree<mtmd_input_chunks, mtmd_input_chunks_free>>;
using ProbeSampler = std::unique_ptr<llama_sampler, ProbeFree<llama_sampler, llama_sampler_free>>;

struct ProbeBatch {
    llama_batch batch = llama_batch_init(1, 0, 1);
    ~ProbeBatch() { llama_batch_free(batch); }
    ProbeBatch() = default;
    ProbeBatch(const ProbeBatch&) = delete;
    ProbeBatch& operator=(const ProbeBatch&) = delete;
};

int probeProcessors()
{
    const auto platform = Platform::installed();
    if (platform && platform->systemInfo)
        return platform->systemInfo->processorCount();
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// The image as the multimodal library decodes it, from at most maxImageFileBytes of the file; no
// video or audio.
ProbeBitmap probeBitmap(const mtmd_context* context, const std::string& path)
{
    const auto file = AtomicFile::read(path, maxImageFileBytes);
    if (file.status != AtomicFile::ReadStatus::ok || file.bytes.empty())
        return nullptr;
    const auto wrapper = mtmd_helper_bitmap_init_from_buf(context, reinterpret_cast<const unsigned char*>(file.bytes.data()),
                                                          file.bytes.size(), false, mtmd_helper_init_opt_default());
    if (wrapper.video_ctx)
        mtmd_helper_video_free(wrapper.video_ctx);
    ProbeBitmap bitmap(wrapper.bitmap);
    if (bitmap && mtmd_bitmap_is_audio(bitmap.get()))
        bitmap.reset();
    return bitmap;
}

struct ProbeSettings {
    std::string model;
    std::string projector;
    std::string image;
    std::string instruction;
    std::int64_t maxTokens = defaultMaxTokens;
};

std::int32_t probeStages(const ProbeSettings& settings, std::ostream& out)
{
    const int threads = threadCount(probeProcessors());
    LlamaCpp::initialiseBackend();

    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 999;
    ProbeModel model(llama_model_load_from_file(settings.model.c_str(), modelParams));
    if (!model) {
        out << "VLMTEST: model load failed \xE2\x80\x94 " << settings.model << "\n";
        return 2;
    }
    const llama_vocab* vocab = llama_model_get_vocab(model.get());

    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = 4096;
    contextParams.n_batch = 2048;
    contextParams.n_threads = threads;
    contextParams.n_threads_batch = threads;
    ProbeContext context(llama_init_from_model(model.get(), contextParams));
    if (!context) {
        out << "VLMTEST: context init failed\n";
        return 2;
    }

    mtmd_context_params mtmdParams = mtmd_context_params_default();
    mtmdParams.use_gpu = true;
    mtmdParams.print_timings = false;
    mtmdParams.n_threads = threads;
    ProbeMtmd mtmd(mtmd_init_from_file(settings.projector.c_str(), model.get(), mtmdParams));
    if (!mtmd) {
        out << "VLMTEST: mtmd_init_from_file failed \xE2\x80\x94 " << settings.projector << "\n";
        return 2;
    }
    out << "VLMTEST: vision supported = " << (mtmd_support_vision(mtmd.get()) ? "true" : "false") << "\n";

    ProbeBitmap bitmap = probeBitmap(mtmd.get(), settings.image);
    if (!bitmap) {
        out << "VLMTEST: bitmap load failed \xE2\x80\x94 " << settings.image << "\n";
        return 2;
    }
    const std::string prompt = promptText(settings.model, mtmd_default_marker(), settings.instruction);
    ProbeChunks chunks(mtmd_input_chunks_init());
    if (!chunks) {
        out << "VLMTEST: chunks init failed\n";
        return 2;
    }
    const mtmd_input_text text{prompt.c_str(), prompt.size(), true, true};
    const mtmd_bitmap* bitmaps[] = {bitmap.get()};
    if (const auto rc = mtmd_tokenize(mtmd.get(), chunks.get(), &text, bitmaps, 1); rc != 0) {
        out << "VLMTEST: mtmd_tokenize failed rc=" << rc << "\n";
        return 2;
    }
    out << "VLMTEST: chunks=" << mtmd_input_chunks_size(chunks.get())
        << " tokens=" << mtmd_helper_get_n_tokens(chunks.get()) << "\n";

    llama_pos position = 0;
    if (const auto rc = mtmd_helper_eval_chunks(mtmd.get(), context.get(), chunks.get(), 0, 0, 512, true, &position);
        rc != 0) {
        out << "VLMTEST: mtmd_helper_eval_chunks failed rc=" << rc << "\n";
        return 2;
    }

    ProbeSampler sampler(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    if (!sampler)
        return 2;
    llama_sampler_chain_add(sampler.get(), llama_sampler_init_greedy());
    ProbeBatch batch;

    std::string bytes;
    for (std::int64_t generated = 0; generated < settings.maxTokens; ++generated) {
        const llama_token token = llama_sampler_sample(sampler.get(), context.get(), -1);
        if (llama_vocab_is_eog(vocab, token))
            break;
        bytes += piece(token, vocab);
        batch.batch.n_tokens = 1;
        batch.batch.token[0] = token;
        batch.batch.pos[0] = position++;
        batch.batch.n_seq_id[0] = 1;
        batch.batch.seq_id[0][0] = 0;
        batch.batch.logits[0] = 1;
        if (llama_decode(context.get(), batch.batch) != 0)
            break;
    }
    const std::string description = text::trimmed(text::repairUtf8(bytes));
    out << "VLMTEST: DESCRIPTION \xE2\x86\x92 " << description << "\n";
    return description.empty() ? 1 : 0;
}

} // namespace

std::string promptText(std::string_view modelPath, std::string_view marker, std::string_view instruction)
{
    const std::string body = std::string(marker) + std::string(instruction);
    if (text::lowercased(modelPath).find("gemma") != std::string::npos)
        return "<start_of_turn>user\n" + body + "<end_of_turn>\n<start_of_turn>model\n";
    return "<|im_start|>system\nYou are a precise assistant. Answer in one short phrase.<|im_end|>\n<|im_start|>user\n"
           + body + "<|im_end|>\n<|im_start|>assistant\n";
}

int threadCount(int processors)
{
    return std::max(1, std::min(8, processors - 2));
}

std::string piece(std::int32_t token, const llama_vocab* vocab)
{
    std::vector<char> buffer(16);
    int n = llama_token_to_piece(vocab, token, buffer.data(), std::int32_t(buffer.size()), 0, false);
    if (n < 0) {
        buffer.resize(std::size_t(-n));
        n = llama_token_to_piece(vocab, token, buffer.data(), std::int32_t(buffer.size()), 0, false);
        if (n < 0)
            return {};
    }
    return std::string(buffer.data(), std::size_t(n));
}

std::int32_t run(std::ostream& out)
{
    const auto model = Environment::value("TARNO_VLM_MODEL");
    const auto projector = Environment::value("TARNO_VLM_MMPROJ");
    const auto image = Environment::value("TARNO_VLM_IMAGE");
    if (!model || !projector || !image) {
        out << "VLMTEST: need TARNO_VLM_MODEL, TARNO_VLM_MMPROJ, TARNO_VLM_IMAGE\n";
        return 2;
    }
    ProbeSettings settings{*model, *projector, *image,
                           Environment::value("TARNO_VLM_PROMPT").value_or(std::string(defaultInstruction)),
                           LaunchModes::parseCount(Environment::value("TARNO_VLM_MAXTOK").value_or(""), defaultMaxTokens)};
    if (settings.maxTokens < 0) {
        out << "VLMTEST: the token limit must not be negative (got " << settings.maxTokens << ")\n";
        return 2;
    }
    settings.maxTokens = std::min(settings.maxTokens, maxMaxTokens);

    // llama.cpp's OpenMP workers belong to the thread that computes: a thread of the probe's own,
    // not the main thread.
    std::int32_t status = 2;
    std::thread worker([&] { status = probeStages(settings, out); });
    worker.join();
    return status;
}

} // namespace veln::VLMProbe
