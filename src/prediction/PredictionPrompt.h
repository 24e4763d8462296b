// Builds the llama.cpp engine's prompt from the context brief and the window of text before the
// caret, and fits its tokens into the context. Pure; any thread.
#pragma once

#include "prediction/LlamaApi.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veln::PredictionPrompt {

// Three examples of a context line, the line the user then typed and an empty line (482 bytes).
std::string_view fewShotBlock();

// "Currently <activity>." and the context text, joined by one space; "" when both are empty.
std::string brief(std::string_view activity, std::string_view context);

// The window alone without a brief; otherwise the few-shot block, the brief, a line feed and the
// window. Trailing spaces and tabs are removed either way.
std::string build(std::string_view brief, std::string_view window);

// Keeps the first token and the most recent ones when the prompt would leave no room for the new
// tokens (the context size minus the new-token limit minus 8).
std::vector<LlamaToken> fitToContext(std::vector<LlamaToken> tokens, std::uint32_t contextSize,
                                     int newTokenLimit);

} // namespace veln::PredictionPrompt
