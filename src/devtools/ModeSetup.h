// Where a developer mode writes and what it computes with: its standard output and error, the
// folder its relative paths start from, and factories for the engines it builds (the harness view
// of the llama.cpp engine, the llama.cpp engine itself for the stress modes, the runtime under the
// MLX engine). standard() is the process's own; tests point the streams at buffers and the
// factories at test models or scripted stand-ins. A plain value handed to a mode; main thread.
#pragma once

#include "eval/HarnessSetup.h"
#include "platform/VisionLanguageRuntime.h"
#include "prediction/PredictionEngine.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>

namespace veln {

struct ModeSetup {
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    // Relative paths (case and scenario files) start here; empty: the current directory.
    std::filesystem::path workingDirectory;
    HarnessEngineFactory makeEngine;
    // The stress modes need what only the engine itself has: reload and benchmark.
    std::function<std::unique_ptr<PredictionEngine>()> makePredictionEngine;
    // The runtime of every MLXEngine a mode makes.
    std::function<std::shared_ptr<VisionLanguageRuntime>()> makeVisionRuntime;

    // Standard output and error, the current directory, the real llama.cpp and the vision runtime
    // on the local model list.
    static ModeSetup standard();

    HarnessSetup harness() const { return {out, err, workingDirectory, makeEngine}; }
};

} // namespace veln
