// Routes every message of llama.cpp and ggml through one function of ours. Debug and info chatter
// is dropped; warnings and errors go to standard error unless the process asked for quiet (tests).
// Process-wide; safe from any thread (llama.cpp logs from its worker threads).
#pragma once

namespace veln::LlamaLog {

enum class Verbosity { quiet, warnings };

// Installs the routing function; repeated calls are harmless.
void install();
void setVerbosity(Verbosity verbosity);

} // namespace veln::LlamaLog
