// The engine's wrapper of llama.cpp on the tiny models: tokenizing, pieces longer than the first
// buffer, batch decoding with prefix trimming, and both sampler kinds.
#include "prediction/LlamaCpp.h"
#include "prediction/EngineTestSupport.h"
#include "support/BmpFile.h"
#include "support/TinyModels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace veln {
namespace {

class LlamaCppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        random = runtime.loadModel(TinyModels::kRandomPath);
        ASSERT_NE(random, nullptr);
    }

    LlamaCpp runtime;
    std::unique_ptr<LlamaModel> random;
};

TEST_F(LlamaCppTest, LoadingAMissingOrBrokenFileGivesNothing)
{
    EXPECT_EQ(runtime.loadModel("/nonexistent/model.gguf"), nullptr);
    EXPECT_EQ(runtime.loadModel(VELN_FIXTURES_DIR "/../llama/LlamaCppTest.cpp"), nullptr);
}

TEST_F(LlamaCppTest, LoadingReportsProgressAndStopsWhenTheCallerSaysSo)
{
    std::vector<double> fractions;
    EXPECT_NE(runtime.loadModel(TinyModels::kRandomPath, [&](double f) { fractions.push_back(f); return true; }),
              nullptr);
    ASSERT_FALSE(fractions.empty());
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
    EXPECT_EQ(runtime.loadModel(TinyModels::kRandomPath, [](double) { return false; }), nullptr);
}

TEST_F(LlamaCppTest, ChatFormatAndTemplateTokensComeFromTheModel)
{
    EXPECT_EQ(random->userTurn(), (LlamaChatTurn{"<|im_start|>user\n", "<|im_end|>\n<|im_start|>assistant\n"}));
    // Template text spells special tokens; the same text typed by a user stays plain text.
    EXPECT_EQ(random->tokenizeTemplate("<|im_start|>", false).size(), 1u);
    EXPECT_GT(random->tokenize("<|im_start|>", false).size(), 1u);
    EXPECT_EQ(random->loadProjector("/nonexistent/mmproj.gguf", 1), nullptr);
}

TEST_F(LlamaCppTest, AProjectorReadsImageFilesAndDecodesThemAsImageTokens)
{
    auto model = runtime.loadModel(TinyModels::kDeterministicPath);
    ASSERT_NE(model, nullptr);
    auto projector = model->loadProjector(TinyModels::kProjectorPath, 1);
    ASSERT_NE(projector, nullptr);
    test::TempFolder folder;
    const RgbImage picture{3, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90}};
    test::writeBmp(folder.path / "shot.bmp", picture);
    const auto notAnImage = folder.write("notes.png", 100);

    EXPECT_EQ(projector->readImage((folder.path / "shot.bmp").string()), picture);
    EXPECT_EQ(projector->readImage(notAnImage.string()), std::nullopt);
    EXPECT_EQ(projector->readImage((folder.path / "missing.png").string()), std::nullopt);

    auto input = projector->prepare(picture.resized(512, 512));
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->positions(), 4) << "32 x 32 in 16 x 16 patches";
    auto ctx = model->newContext({256, 1, FlashAttention::enabled});
    ASSERT_NE(ctx, nullptr);
    const auto before = model->tokenize("Look:", true);
    ASSERT_TRUE(ctx->decode(before, 0));
    EXPECT_EQ(input->decode(*ctx, LlamaPos(before.size())), LlamaPos(before.size()) + 4);
    EXPECT_TRUE(ctx->lastLogits().empty()) << "an image leaves no logits to sample from";
    const auto after = model->tokenize(" and", false);
    EXPECT_TRUE(ctx->decode(after, LlamaPos(before.size()) + 4));
    EXPECT_FALSE(ctx->lastLogits().empty());
    EXPECT_EQ(input->decode(*ctx, 254), std::nullopt) << "past the end of the context";
}

TEST_F(LlamaCppTest, PiecesOfEveryTokenMatchTheTokenizer)
{
    // Long runs of spaces and dashes are single tokens of more than 16 bytes: the piece buffer must
    // grow and retry instead of truncating.
    const std::string text = "a" + std::string(40, ' ') + "b ----------------------------------- c\n\n\n\tend";
    const auto tokens = random->tokenize(text, false);
    ASSERT_FALSE(tokens.empty());
    std::string back;
    size_t longest = 0;
    for (const auto t : tokens) {
        const auto p = random->piece(t);
        longest = std::max(longest, p.size());
        back += p;
    }
    EXPECT_EQ(back, text);
    EXPECT_GT(longest, 16u) << "no piece exercised the retry";

    EXPECT_EQ(random->vocabularySize(), 8195);
    EXPECT_TRUE(random->isEndOfGeneration(8192));
    EXPECT_FALSE(random->isEndOfGeneration(tokens.front()));
    EXPECT_EQ(random->piece(8192), "") << "special tokens are not rendered";
    EXPECT_TRUE(random->tokenize("", false).empty());
}

TEST_F(LlamaCppTest, TrimAndSuffixDecodeEqualFullDecodeInBothAttentionModes)
{
    const auto before = random->tokenize("Here is a summary of the quarterly budget review", true);
    const auto after = random->tokenize("Here is a summary of the meeting we had", true);
    size_t shared = 0;
    while (shared < std::min(before.size(), after.size()) && before[shared] == after[shared])
        ++shared;
    ASSERT_GT(shared, 3u);

    for (const auto mode : {FlashAttention::disabled, FlashAttention::enabled}) {
        SCOPED_TRACE(mode == FlashAttention::enabled ? "flash attention" : "plain attention");
        auto ctx = random->newContext({1024, 1, mode});
        ASSERT_NE(ctx, nullptr);
        EXPECT_TRUE(ctx->lastLogits().empty()) << "no logits before a decode";
        ASSERT_TRUE(ctx->decode(before, 0));
        ASSERT_TRUE(ctx->trimSequence(LlamaPos(shared)));
        ASSERT_TRUE(ctx->decode(std::span(after).subspan(shared), LlamaPos(shared)));
        const std::vector<float> reused(ctx->lastLogits().begin(), ctx->lastLogits().end());

        ctx->clearMemory();
        ASSERT_TRUE(ctx->decode(after, 0));
        const auto full = ctx->lastLogits();
        ASSERT_EQ(reused.size(), full.size());
        for (size_t i = 0; i < full.size(); ++i)
            ASSERT_NEAR(reused[i], full[i], 1e-3f) << "logit " << i;
    }
}

TEST_F(LlamaCppTest, BatchesTheContextCannotTakeAreRefusedNotAborted)
{
    // llama.cpp aborts the process on a batch larger than its batch size; the wrapper refuses it.
    auto ctx = random->newContext({256, 1, FlashAttention::enabled});
    ASSERT_NE(ctx, nullptr);
    std::string text;
    while (random->tokenize(text, true).size() <= 300)
        text += "\u0E2A\u0E27\u0E31\u0E2A\u0E14\u0E35 \U0001F600 ";
    const auto tokens = random->tokenize(text, true);
    struct Case {
        const char* name;
        std::size_t count;
        LlamaPos start;
        bool decodes;
    };
    const Case cases[] = {
        {"larger than the batch size", tokens.size(), 0, false},
        {"exactly the context", 256, 0, true},
        {"reaching past the end of the context", 10, 250, false},
        {"a negative position", 4, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ctx->clearMemory();
        if (c.start > 0) {
            ASSERT_TRUE(ctx->decode(std::span(tokens).first(std::size_t(c.start)), 0));
        }
        EXPECT_EQ(ctx->decode(std::span(tokens).first(c.count), c.start), c.decodes);
    }
}

TEST_F(LlamaCppTest, GreedySamplerTakesTheLargestLogitAndChainIsSeeded)
{
    auto ctx = random->newContext({1024, 1, FlashAttention::enabled});
    ASSERT_NE(ctx, nullptr);
    const auto prompt = random->tokenize("Thanks so much for", true);
    ASSERT_TRUE(ctx->decode(prompt, 0));
    const auto logits = ctx->lastLogits();
    const auto best = LlamaToken(std::max_element(logits.begin(), logits.end()) - logits.begin());
    EXPECT_EQ(ctx->newSampler({LlamaSamplerSettings::Kind::greedy})->sample(), best);

    auto run = [&](uint32_t seed) {
        LlamaSamplerSettings settings;
        settings.temperature = 1.0f;
        settings.seed = seed;
        auto sampler = ctx->newSampler(settings);
        std::vector<LlamaToken> out;
        ctx->clearMemory();
        EXPECT_TRUE(ctx->decode(prompt, 0));
        for (int i = 0; i < 8; ++i) {
            out.push_back(sampler->sample());
            EXPECT_TRUE(ctx->decode(std::span(&out.back(), 1), LlamaPos(prompt.size() + size_t(i))));
        }
        return out;
    };
    EXPECT_EQ(run(1234), run(1234));
}

TEST_F(LlamaCppTest, DeterministicModelGeneratesItsTextThroughTheChain)
{
    auto model = runtime.loadModel(TinyModels::kDeterministicPath);
    ASSERT_NE(model, nullptr);
    auto ctx = model->newContext({2048, 2, FlashAttention::enabled});
    ASSERT_NE(ctx, nullptr);
    auto sampler = ctx->newSampler(LlamaSamplerSettings{});
    auto prompt = model->tokenize("I wanted to follow up on our call", true);
    ASSERT_TRUE(ctx->decode(prompt, 0));
    std::string text;
    for (int i = 0; i < 20; ++i) {
        const LlamaToken t = sampler->sample();
        if (model->isEndOfGeneration(t))
            break;
        text += model->piece(t);
        ASSERT_TRUE(ctx->decode(std::span(&t, 1), LlamaPos(prompt.size() + size_t(i))));
    }
    EXPECT_EQ(text, TinyModels::kDeterministicText);
}

} // namespace
} // namespace veln
