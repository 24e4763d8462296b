#include "prediction/LlamaLog.h"

#include <ggml.h>
#include <llama.h>
#include <mtmd-helper.h>

#include <atomic>
#include <cstdio>

namespace veln::LlamaLog {
namespace {

std::atomic<Verbosity> g_verbosity{Verbosity::warnings};
// A message may arrive in pieces: GGML_LOG_LEVEL_CONT continues the level of the one before it.
thread_local ggml_log_level t_lastLevel = GGML_LOG_LEVEL_NONE;

void route(ggml_log_level level, const char* text, void*)
{
    if (level == GGML_LOG_LEVEL_CONT)
        level = t_lastLevel;
    else
        t_lastLevel = level;
    if (g_verbosity.load(std::memory_order_relaxed) == Verbosity::quiet)
        return;
    if (level == GGML_LOG_LEVEL_WARN || level == GGML_LOG_LEVEL_ERROR)
        std::fputs(text, stderr);
}

} // namespace

void install()
{
    llama_log_set(route, nullptr);
    ggml_log_set(route, nullptr);
    mtmd_helper_log_set(route, nullptr);
}

void setVerbosity(Verbosity verbosity)
{
    g_verbosity.store(verbosity, std::memory_order_relaxed);
}

} // namespace veln::LlamaLog
