// Entry point of every test program: a fresh main loop on a virtual clock is installed per test by
// the fixtures that need it; here we only keep third-party logs quiet.
#ifdef VELN_TEST_QUIET_LLAMA
#include "prediction/LlamaLog.h"
#endif

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
#ifdef VELN_TEST_QUIET_LLAMA
    veln::LlamaLog::setVerbosity(veln::LlamaLog::Verbosity::quiet);
    veln::LlamaLog::install();
#endif
    return RUN_ALL_TESTS();
}
