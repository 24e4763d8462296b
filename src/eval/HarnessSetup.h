// Where a harness run writes and what it runs on: its standard output and error, the folder its
// relative paths start from, and the engine it loads. standard() is the process's own; tests
// point the streams at buffers, the folder at a scratch folder and the engine at a scripted one.
// A plain value handed to a run; main thread.
#pragma once

#include "eval/HarnessEngine.h"

#include <filesystem>
#include <iosfwd>

namespace veln {

struct HarnessSetup {
    std::ostream* out = nullptr;
    std::ostream* err = nullptr;
    // Relative paths (case files, report folders) start here; empty: the current directory.
    std::filesystem::path workingDirectory;
    HarnessEngineFactory makeEngine;

    // Standard output and error, the current directory and the real llama.cpp engine.
    static HarnessSetup standard();
};

} // namespace veln
