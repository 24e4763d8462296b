// Writes the GGUF models the tests and benchmarks run through llama.cpp (the real tokenizer and
// architecture with generated weights), so nothing is ever downloaded:
//
//   tiny-random.gguf         qwen3, 2 layers, width 64, seeded random weights, q8_0; the qwen2
//                            vocabulary trimmed to its first 8,192 tokens. Written at build time.
//   tiny-deterministic.gguf  same tokenizer; every prompt continues with a fixed text, then the
//                            end-of-generation token. Written at build time.
//   tiny-projector.gguf      an image projector (libmtmd's "mlp" kind) that fits the tiny models:
//                            32 × 32 images, four image tokens of width 64. Written at build time.
//   real-shape model         the shape of the smallest real tier (qwen3, 28 layers, width 1,024,
//                            16 query and 8 key-value heads of 128, feed-forward 3,072) with the
//                            full 151,936-token vocabulary, about 0.75 B parameters, continuing
//                            like the deterministic model. Written by the engine benchmark into a
//                            cache outside the checkout.
//
// Blocking, single-threaded; throws std::runtime_error when a model cannot be written. Files are
// written under a temporary name and renamed, so an interruption never leaves half a model.
#pragma once

#include <filesystem>

namespace veln::ModelWriter {

void writeTinyModels(const std::filesystem::path& folder, const std::filesystem::path& vocabulary);
void writeRealShapeModel(const std::filesystem::path& path, const std::filesystem::path& vocabulary);

} // namespace veln::ModelWriter
