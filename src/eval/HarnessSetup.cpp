#include "eval/HarnessSetup.h"

#include <iostream>

namespace veln {

HarnessSetup HarnessSetup::standard()
{
    HarnessSetup setup;
    setup.out = &std::cout;
    setup.err = &std::cerr;
    setup.makeEngine = [] { return HarnessEngine::llama(); };
    return setup;
}

} // namespace veln
