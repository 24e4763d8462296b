// Entry point of every test program: a fresh main loop on a virtual clock is installed per test by
// the fixtures that need it; here we only keep third-party logs quiet.
#include "prediction/LlamaLog.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    veln::LlamaLog::setVerbosity(veln::LlamaLog::Verbosity::quiet);
    veln::LlamaLog::install();
    return RUN_ALL_TESTS();
}
