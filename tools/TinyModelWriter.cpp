// Writes the tiny test models at build time (see ModelWriter.h).
//
// Usage: veln_tiny_model_writer <output folder> <ggml-vocab-qwen2.gguf>
#include "ModelWriter.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output folder> <ggml-vocab-qwen2.gguf>\n", argv[0]);
        return 2;
    }
    try {
        veln::ModelWriter::writeTinyModels(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "veln_tiny_model_writer: %s\n", e.what());
        return 1;
    }
    return 0;
}
