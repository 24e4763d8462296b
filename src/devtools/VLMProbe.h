// The vision-model probe mode (TARNO_VLMTEST): a GGUF language model and its image projector
// loaded straight through llama.cpp and its multimodal library, one image evaluated with an
// instruction and described greedily, every stage printed. Runs inline in the launch handler; the
// computing happens on a thread of its own, which the main thread waits for.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

struct llama_vocab;

namespace veln::VLMProbe {

inline constexpr std::string_view defaultInstruction = "Describe in one short phrase what the user is doing on this screen.";
inline constexpr std::int64_t defaultMaxTokens = 48;
// A description is a phrase; the context holds no more than this anyway.
inline constexpr std::int64_t maxMaxTokens = 4096;
// Screenshots are far smaller; a larger file is not read.
inline constexpr std::size_t maxImageFileBytes = 64u << 20;

// The prompt around the media marker: the "gemma" turn format when the lowercased model path
// holds "gemma", else the system-and-user format.
std::string promptText(std::string_view modelPath, std::string_view marker, std::string_view instruction);
// min(8, processors - 2), at least 1.
int threadCount(int processors);
// The bytes of a token's text piece (no leading-space stripping, no special tokens).
std::string piece(std::int32_t token, const llama_vocab* vocab);

// The whole probe on `out`: 0 for a non-empty description, 1 for an empty one, 2 when a variable
// is missing or invalid or a stage fails.
std::int32_t run(std::ostream& out);

} // namespace veln::VLMProbe
