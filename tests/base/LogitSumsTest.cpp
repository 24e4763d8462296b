// The logit passes against plain double arithmetic: every length around the vector width, entries
// outside the window, infinities and NaN, and a vocabulary-sized array.
#include "base/LogitSums.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace veln {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();

double referenceSum(const std::vector<float>& values, float shift, float window)
{
    double sum = 0;
    for (const float v : values) {
        const double x = double(v) - double(shift);
        if (x > -double(window))
            sum += std::exp(x);
    }
    return sum;
}

TEST(LogitSumsTest, MaxAndWindowedSumMatchPlainArithmetic)
{
    struct Case {
        const char* name;
        std::vector<float> values;
    };
    std::vector<Case> cases = {
        {"one value", {3.0f}},
        {"three values", {1.0f, -2.0f, 0.5f}},
        {"exactly one vector", {0.0f, -1.0f, -2.0f, -3.0f, 4.0f, -5.0f, 6.5f, -7.0f}},
        {"a vector and a tail", {-5.0f, 2.0f, -1.0f, 0.0f, 1.5f, 3.0f, -2.5f, 0.25f, 7.0f, -1.0f}},
        {"most far below the best", {10.0f, -7.0f, -6.1f, 9.0f, -30.0f, -5.9f, 10.0f, -100.0f, 0.0f}},
        {"masked tokens", {-kInf, 1.0f, -kInf, -kInf, 2.0f, -kInf, 0.0f, -kInf, -kInf, 1.0f, -kInf}},
        {"all equal", std::vector<float>(21, 4.25f)},
        {"around the window's edge", {0.0f, -16.0f, -15.999f, -16.001f, 0.0f, -8.0f, -12.0f, -15.5f, -0.5f}},
    };
    std::mt19937 random(7);
    std::normal_distribution<float> logits(0.0f, 6.0f);
    std::vector<float> vocabulary(151'936);
    for (float& v : vocabulary)
        v = logits(random);
    cases.push_back({"a large vocabulary", vocabulary});

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        float expectedMax = -kInf;
        for (const float v : c.values)
            expectedMax = std::max(expectedMax, v);
        const float m = LogitSums::maxOf(c.values);
        EXPECT_EQ(m, expectedMax);
        const double expected = referenceSum(c.values, m, 16.0f);
        EXPECT_NEAR(LogitSums::sumExpWithin(c.values, m, 16.0f), expected, expected * 1e-6);
    }
}

TEST(LogitSumsTest, EmptyAndNaN)
{
    EXPECT_EQ(LogitSums::maxOf({}), -kInf);
    EXPECT_EQ(LogitSums::sumExpWithin({}, 0.0f, 16.0f), 0.0);
    std::vector<float> withNaN = {1.0f, std::nanf(""), 3.0f, 2.0f, std::nanf(""), 0.0f, std::nanf(""), -1.0f};
    withNaN.insert(withNaN.end(), withNaN.begin(), withNaN.end()); // through the vector path and the tail
    withNaN.push_back(std::nanf(""));
    EXPECT_EQ(LogitSums::maxOf(withNaN), 3.0f);
    const double once = std::exp(-2.0) + 1.0 + std::exp(-1.0) + std::exp(-3.0) + std::exp(-4.0);
    EXPECT_NEAR(LogitSums::sumExpWithin(withNaN, 3.0f, 16.0f), 2 * once, 1e-6) << "NaN entries add nothing";
}

} // namespace
} // namespace veln
