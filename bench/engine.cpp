// Timings of the llama.cpp engine on the tiny models the build writes.
#include "prediction/LlamaLog.h"
#include "support/TinyModels.h"

#include <benchmark/benchmark.h>
#include <llama.h>

#include <string>
#include <vector>

namespace {

llama_context* newContext(llama_model* model, int threads)
{
    llama_context_params params = llama_context_default_params();
    params.n_ctx = 2048;
    params.n_batch = 2048;
    params.n_threads = threads;
    params.n_threads_batch = threads;
    params.flash_attn_type = LLAMA_FLASH_ATTN_TYPE_ENABLED;
    return llama_init_from_model(model, params);
}

std::vector<llama_token> tokenize(const llama_vocab* vocab, const std::string& text)
{
    std::vector<llama_token> tokens(text.size() + 2);
    const int32_t n = llama_tokenize(vocab, text.data(), int32_t(text.size()), tokens.data(),
                                     int32_t(tokens.size()), true, false);
    tokens.resize(n > 0 ? size_t(n) : 0);
    return tokens;
}

void BM_LoadRandomModel(benchmark::State& state)
{
    for (auto _ : state) {
        llama_model* model = llama_model_load_from_file(veln::TinyModels::kRandomPath, llama_model_default_params());
        if (!model)
            state.SkipWithError("cannot load the tiny model");
        llama_model_free(model);
    }
}
BENCHMARK(BM_LoadRandomModel)->Unit(benchmark::kMillisecond);

// Decoding a prompt of about `range(0)` tokens in one batch, single-threaded.
void BM_DecodePrompt(benchmark::State& state)
{
    llama_model* model = llama_model_load_from_file(veln::TinyModels::kRandomPath, llama_model_default_params());
    llama_context* ctx = model ? newContext(model, 1) : nullptr;
    if (!ctx) {
        state.SkipWithError("cannot load the tiny model");
        llama_model_free(model);
        return;
    }
    std::string text;
    while (text.size() < size_t(state.range(0)) * 8)
        text += "I wanted to follow up on our call about the quarterly numbers. ";
    auto tokens = tokenize(llama_model_get_vocab(model), text);
    tokens.resize(std::min(tokens.size(), size_t(state.range(0))));
    llama_batch batch = llama_batch_init(int32_t(tokens.size()), 0, 1);
    for (auto _ : state) {
        llama_memory_clear(llama_get_memory(ctx), true);
        batch.n_tokens = 0;
        for (size_t i = 0; i < tokens.size(); ++i) {
            const int32_t k = batch.n_tokens++;
            batch.token[k] = tokens[i];
            batch.pos[k] = llama_pos(i);
            batch.n_seq_id[k] = 1;
            batch.seq_id[k][0] = 0;
            batch.logits[k] = i + 1 == tokens.size();
        }
        if (llama_decode(ctx, batch) != 0)
            state.SkipWithError("decode failed");
    }
    state.counters["tokens"] = double(tokens.size());
    llama_batch_free(batch);
    llama_free(ctx);
    llama_model_free(model);
}
BENCHMARK(BM_DecodePrompt)->Arg(32)->Arg(512)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    veln::LlamaLog::setVerbosity(veln::LlamaLog::Verbosity::quiet);
    veln::LlamaLog::install();
    llama_backend_init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    llama_backend_free();
    return 0;
}
