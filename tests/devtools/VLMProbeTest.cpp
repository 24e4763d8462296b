// The vision-model probe's prompt frames and thread count.
#include "devtools/VLMProbe.h"

#include <gtest/gtest.h>

namespace veln {
namespace {

TEST(VLMProbeTest, TheGemmaFrameIsChosenByTheLowercasedPathAlone)
{
    const std::string chatml = "<|im_start|>system\nYou are a precise assistant. Answer in one short phrase.<|im_end|>\n"
                               "<|im_start|>user\n<m>Say it.<|im_end|>\n<|im_start|>assistant\n";
    const std::string gemma = "<start_of_turn>user\n<m>Say it.<end_of_turn>\n<start_of_turn>model\n";
    struct Case {
        const char* path;
        const std::string& expected;
    };
    const Case cases[] = {
        {"/models/qwen/model.gguf", chatml},
        {"/models/Gemma-3/model.gguf", gemma},
        {"/models/x/GEMMA.gguf", gemma},
        {"/models/gem-ma.gguf", chatml},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(VLMProbe::promptText(c.path, "<m>", "Say it."), c.expected);
    }
}

TEST(VLMProbeTest, TwoProcessorsStayFreeAtMostEightThreadsAtLeastOne)
{
    const std::pair<int, int> cases[] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {10, 8}, {64, 8}};
    for (const auto& [processors, threads] : cases)
        EXPECT_EQ(VLMProbe::threadCount(processors), threads) << processors;
}

} // namespace
} // namespace veln
