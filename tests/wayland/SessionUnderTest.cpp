#include "wayland/SessionUnderTest.h"

#include <gtest/gtest.h>

namespace veln::test {

namespace {

SessionUnderTest* g_session = nullptr;

class StopsTheSession final : public ::testing::Environment {
public:
    void TearDown() override
    {
        delete g_session;
        g_session = nullptr;
    }
};

} // namespace

SessionUnderTest& sessionUnderTest()
{
    if (!g_session) {
        g_session = new SessionUnderTest;
        ::testing::AddGlobalTestEnvironment(new StopsTheSession);
    }
    return *g_session;
}

} // namespace veln::test
