// The tiny GGUF models the build writes into VELN_MODELS_DIR (tools/ModelWriter.h), so tests
// and benchmarks run the real llama.cpp paths in milliseconds. Shared by the writer and the tests.
#pragma once

namespace veln::TinyModels {

// qwen3 architecture, 8,195-token vocabulary (real BPE), seeded random weights, q8_0.
inline constexpr const char* kRandomFileName = "tiny-random.gguf";

// Same tokenizer; every prompt continues with kDeterministicText, then end of generation, greedy or
// sampled. The model looks at the current token only, so a prompt whose last token is one of the
// text's own ([ great] [ meeting] [ next] [ week] [!]) continues after that token instead: "See you
// next" gives " week!". Tests that want the whole text end their prompts on other words.
inline constexpr const char* kDeterministicFileName = "tiny-deterministic.gguf";
inline constexpr const char* kDeterministicText = " great meeting next week!";

// An image projector for either model: every image becomes four image tokens.
inline constexpr const char* kProjectorFileName = "tiny-projector.gguf";

#ifdef VELN_MODELS_DIR
inline constexpr const char* kRandomPath = VELN_MODELS_DIR "/tiny-random.gguf";
inline constexpr const char* kDeterministicPath = VELN_MODELS_DIR "/tiny-deterministic.gguf";
inline constexpr const char* kProjectorPath = VELN_MODELS_DIR "/tiny-projector.gguf";
#endif

} // namespace veln::TinyModels
