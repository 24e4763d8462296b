#include "base/AliveToken.h"

#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veln {
namespace {

// An owner in the shape the production classes use: callbacks capture `this` and are guarded.
class Owner {
public:
    std::function<void(int)> callback() { return m_alive.guard([this](int v) { seen.push_back(v); }); }
    std::function<std::string()> answer() { return m_alive.guard([this] { return name; }, std::string("gone")); }

    std::vector<int> seen;
    std::string name = "owner";

private:
    AliveToken m_alive;
};

TEST(AliveTokenTest, GuardedCallbacksRunWhileTheOwnerLivesAndNotAfter)
{
    auto owner = std::make_unique<Owner>();
    auto callback = owner->callback();
    auto answer = owner->answer();
    callback(1);
    EXPECT_EQ(owner->seen, std::vector<int>{1});
    EXPECT_EQ(answer(), "owner");

    owner.reset();
    callback(2); // under the address sanitizer, a call into the freed owner would be caught
    EXPECT_EQ(answer(), "gone");
}

TEST(AliveTokenTest, AGuardedReplyPostedToMainIsDroppedWhenTheOwnerDiesFirst)
{
    test::TestLoop t;
    auto owner = std::make_unique<Owner>();
    Owner* raw = owner.get();
    t.loop.post([reply = owner->callback()] { reply(7); });
    t.loop.runPending();
    EXPECT_EQ(raw->seen, std::vector<int>{7});

    t.loop.post([reply = owner->callback()] { reply(8); });
    owner.reset();
    EXPECT_EQ(t.loop.runPending(), 1u) << "the reply still runs, as a no-op";
}

} // namespace
} // namespace veln
