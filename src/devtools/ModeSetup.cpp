#include "devtools/ModeSetup.h"

#include "prediction/LlamaVisionRuntime.h"

#include <iostream>

namespace veln {

ModeSetup ModeSetup::standard()
{
    ModeSetup setup;
    setup.out = &std::cout;
    setup.err = &std::cerr;
    setup.makeEngine = [] { return HarnessEngine::llama(); };
    setup.makePredictionEngine = [] { return std::make_unique<PredictionEngine>(); };
    setup.makeVisionRuntime = [] { return LlamaVisionRuntime::makeDefault(); };
    return setup;
}

} // namespace veln
