#include "prediction/ModelTiers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace veln {
namespace {

constexpr auto zuvo = ModelChoice::zuvo;
constexpr auto varo = ModelChoice::varo;
constexpr auto drume = ModelChoice::drume;

TEST(ModelTiersTest, TableValuesPerTierAndForModelsLoadedByPath)
{
    struct Case {
        std::optional<ModelChoice> choice;
        int wordCap;
        int newTokens;
        std::size_t window;
        std::uint32_t context;
    };
    const Case cases[] = {
        {zuvo, 5, 11, 2400, 2048},
        {varo, 10, 20, 2400, 2048},
        {drume, 12, 29, 4000, 2048},
        {std::nullopt, 12, 22, 2400, 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice ? std::string(toString(*c.choice)) : "by path");
        const auto limits = ModelTiers::limits(c.choice);
        EXPECT_EQ(limits.wordCap, c.wordCap);
        EXPECT_EQ(limits.newTokenLimit, c.newTokens);
        EXPECT_EQ(limits.promptWindow, c.window);
        EXPECT_EQ(limits.contextSize, c.context);
    }
    EXPECT_EQ(ModelTiers::ggufFileName(zuvo), "Qwen3-VL-2B-Instruct-Q8_0.gguf");
    EXPECT_EQ(ModelTiers::ggufFileName(varo), "Qwen3VL-4B-Instruct-Q4_K_M.gguf");
    EXPECT_EQ(ModelTiers::downloadURL(drume, "http://127.0.0.1:8080/"),
              "http://127.0.0.1:8080/Qwen/Qwen3-VL-8B-Instruct-GGUF/resolve/main/Qwen3VL-8B-Instruct-Q4_K_M.gguf");
    EXPECT_EQ(ModelTiers::downloadURL(zuvo).rfind("https://", 0), 0u);
    EXPECT_EQ(ModelTiers::mlxModelID(varo), "mlx-community/Qwen3-VL-4B-Instruct-8bit");
}

} // namespace
} // namespace veln
