#include "prediction/InferenceRuntime.h"

#include "platform/Platform.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimulatedSystemInfo.h"
#include "platform/DefaultsStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace veln {
namespace {

using InferenceRuntime::Backend;

TEST(InferenceRuntimeTest, ChoiceByStoredValueAndChip)
{
    struct Case {
        const char* name;
        std::optional<nlohmann::json> stored;
        const char* chip;
        Backend expected;
    };
    const Case cases[] = {
        {"absent", std::nullopt, "Apple M4 Pro", Backend::llama},
        {"llama", nlohmann::json("llama"), "Apple M4 Pro", Backend::llama},
        {"upper-case MLX", nlohmann::json("MLX"), "Apple M4 Pro", Backend::llama},
        {"mlx with a trailing blank", nlohmann::json("mlx "), "Apple M4 Pro", Backend::llama},
        {"not a string", nlohmann::json(1), "Apple M4 Pro", Backend::llama},
        {"mlx on M4", nlohmann::json("mlx"), "Apple M4 Pro", Backend::mlx},
        {"mlx on unknown chip", nlohmann::json("mlx"), "", Backend::mlx},
        {"mlx on M5 at the end", nlohmann::json("mlx"), "Apple M5", Backend::llama},
        {"mlx on M5 Pro", nlohmann::json("mlx"), "Apple M5 Pro", Backend::llama},
        {"mlx on M5 Max", nlohmann::json("mlx"), "Apple M5 Max", Backend::llama},
        {"mlx on a chip with a digit after the 5", nlohmann::json("mlx"), "Apple M50", Backend::mlx},
        {"M5 later in the brand", nlohmann::json("mlx"), "Apple M50 / Apple M5 Ultra", Backend::llama},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InferenceRuntime::choose(c.stored, c.chip), c.expected);
    }
}

TEST(InferenceRuntimeTest, SelectedReadsDefaultsOnEveryCallAndSummaryReportsChip)
{
    auto platform = sim::SimPlatform::make();
    auto info = std::make_shared<sim::SimulatedSystemInfo>();
    auto figures = info->figures();
    figures.cpuBrand = "Apple M5 Pro";
    info->setFigures(figures);
    platform->systemInfo = info;
    ScopedPlatform scoped(platform);
    InferenceRuntime::resetChip();

    EXPECT_EQ(InferenceRuntime::selected(), Backend::llama);
    platform->defaults->set("inferenceBackend", "mlx");
    EXPECT_EQ(InferenceRuntime::selected(), Backend::llama) << "M5 refuses MLX";
    EXPECT_EQ(InferenceRuntime::summary(), "backend=llama \u00B7 chip=Apple M5 Pro \u00B7 mlxUsable=false");

    // The brand is read once: a later change of the machine's answer is not seen.
    figures.cpuBrand = "Apple M4";
    info->setFigures(figures);
    EXPECT_EQ(InferenceRuntime::chip(), "Apple M5 Pro");

    InferenceRuntime::resetChip();
    EXPECT_EQ(InferenceRuntime::selected(), Backend::mlx);
    figures.cpuBrand = "";
    info->setFigures(figures);
    InferenceRuntime::resetChip();
    EXPECT_EQ(InferenceRuntime::summary(), "backend=mlx \u00B7 chip=? \u00B7 mlxUsable=true");

    // The brand ends at its first NUL and invalid bytes are repaired.
    figures.cpuBrand = std::string("Apple M4\xFF", 9) + std::string(1, '\0') + "junk";
    info->setFigures(figures);
    InferenceRuntime::resetChip();
    EXPECT_EQ(InferenceRuntime::chip(), "Apple M4\uFFFD");
    InferenceRuntime::resetChip();
}

} // namespace
} // namespace veln
