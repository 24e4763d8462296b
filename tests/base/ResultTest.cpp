#include "base/Result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace veln {
namespace probe {

enum class ProbeError { notFound, denied };

std::string_view description(ProbeError error)
{
    switch (error) {
    case ProbeError::notFound: return "The file was not found.";
    case ProbeError::denied: return "Access was denied.";
    }
    return "";
}

} // namespace probe

namespace {

using probe::ProbeError;

Result<std::unique_ptr<int>, ProbeError> open(bool ok)
{
    if (!ok)
        return ProbeError::denied;
    return std::make_unique<int>(7);
}

TEST(ResultTest, CarriesAMoveOnlyValueOrAnErrorWithItsText)
{
    auto good = open(true);
    ASSERT_TRUE(good);
    std::unique_ptr<int> taken = std::move(good).value();
    EXPECT_EQ(*taken, 7);

    auto bad = open(false);
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error(), ProbeError::denied);
    EXPECT_EQ(bad.errorText(), "Access was denied.");
    EXPECT_EQ(std::move(bad).valueOr(nullptr), nullptr);

    Result<int, ProbeError> number = ProbeError::notFound;
    EXPECT_EQ(number.valueOr(3), 3);
}

TEST(ResultTest, VoidResultIsSuccessOrAnError)
{
    Result<void, ProbeError> done = Result<void, ProbeError>::success();
    EXPECT_TRUE(done.ok());
    Result<void, ProbeError> failed = ProbeError::notFound;
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.errorText(), "The file was not found.");
}

} // namespace
} // namespace veln
