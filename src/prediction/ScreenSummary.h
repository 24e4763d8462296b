// The screen summary of the llama.cpp engine: text read from the screen becomes one short phrase of
// what the user is doing, by greedy decoding after a few-shot prompt; a phrase that copied one of
// the prompt's examples is refused. Pure functions plus one generation on the engine's worker.
#pragma once

#include "prediction/LlamaApi.h"
#include "prediction/StreamedGeneration.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veln::ScreenSummary {

// The instruction and four examples, ending with "Screen: ".
std::string_view promptPrefix();

// Line feeds become ", " and the ends are trimmed; nothing when fewer than 12 characters remain.
std::optional<std::string> prepare(std::string_view screen);
// The prefix, the first 800 characters of the prepared text, a line feed and "Doing:".
std::string prompt(std::string_view prepared);

// Distinctive words of the prompt's examples, lower case, in a fixed order: in a summary of a
// screen that lacks them they were copied from the examples.
const std::array<std::string_view, 18>& leakWords();
// True when the summary holds a distinctive word of an example that the screen text does not.
bool leaks(std::string_view summary, std::string_view input);

// The tokens of prompt(prepared) when they leave room for the summary's pieces in a context of
// `contextSize` tokens; otherwise of the prompt with as many of the screen text's first characters
// as fit (a screen of Thai or emoji takes several tokens a character). Empty when not even the
// instruction fits.
std::vector<LlamaToken> fittedPrompt(const LlamaModel& model, std::string_view prepared, std::uint32_t contextSize);

// Greedy decoding of at most 40 pieces, stopping at the first line feed; the first non-empty line,
// trimmed, or "". Clears the memory and the prefix cache first, since it overwrites both.
std::string generate(LlamaModel& model, LlamaContext& context, PrefixCache& cache, std::span<const LlamaToken> prompt);

} // namespace veln::ScreenSummary
