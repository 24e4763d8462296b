// The console demos (TARNO_DEMO, TARNO_MLXDEMO): sentence openings fed to a model tier with the
// brief the context composer makes, and the ghost text printed, without any window. The llama.cpp
// demo also grows whole sentences chunk by chunk and grounds predictions in the text of
// screenshots; the MLX demo times one cleaned prediction per opening. Each run owns its engine;
// main thread, ending through `finish`.
#pragma once

#include "devtools/ModeSetup.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln::ConsoleDemo {

inline constexpr std::array<std::string_view, 8> builtInOpenings = {
    "Hi Priya, just following up on the ",
    "Thanks so much for taking the time to ",
    "Apologies for the late reply, I was ",
    "Can we move our meeting to ",
    "Let me know if you have any ",
    "I wanted to check in about the ",
    "The quarterly numbers are looking ",
    "Don't forget to pick up ",
};
inline constexpr std::array<std::string_view, 4> chainSeeds = {
    "Hi team, ", "Just a quick note to say ", "I'm writing to let you know that ", "Hey, are we still on for "};
inline constexpr std::array<std::string_view, 4> groundingOpenings = {
    "I'm looking at the ", "I really want to buy the ", "How much is the ", "What do you think of the "};
inline constexpr int chainChunks = 8;
// A chain stops once its text has more words than this.
inline constexpr std::size_t chainWords = 11;
// Characters of recognised text an OCR event holds.
inline constexpr std::size_t ocrEventChars = 900;

// TARNO_DEMO_PREFIXES: the pieces between "|" exactly as written, empty ones dropped.
std::vector<std::string> splitOpenings(const std::optional<std::string>& value);
// TARNO_DEMO_IMGS: the pieces between "," trimmed of spaces and tabs, empty ones dropped.
std::vector<std::string> splitImagePaths(const std::optional<std::string>& value);
// The text grown by one accepted chunk: a space goes between them unless one is there already.
std::string appendChunk(std::string text, std::string_view chunk);
// Whether a chain stops after this text: it holds "." or "?", or has more than chainWords words.
bool chainIsComplete(std::string_view text);

void runDemo(const ModeSetup& setup, std::function<void(int status)> finish);
void runMLXDemo(const ModeSetup& setup, std::function<void(int status)> finish);

} // namespace veln::ConsoleDemo
