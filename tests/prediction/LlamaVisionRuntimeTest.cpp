// The llama.cpp vision-language runtime's rules on the scripted llama.cpp stand-in: loading through
// the vision model list, the chat format around the user's text, fitting a long text to the
// context by its end, the sampling parameters, and images without a projector.
#include "prediction/LlamaVisionRuntime.h"

#include "prediction/EngineTestSupport.h"
#include "prediction/ScriptedLlama.h"
#include "support/TestLoop.h"

#include <gtest/gtest.h>

#include <fstream>

namespace veln {
namespace {

using test::endOfGeneration;
using test::step;
using Kind = VisionRuntimeError::Kind;

// The bytes of scripted tokens (one per byte), with the beginning-of-text token as "^".
std::string textOf(const std::vector<LlamaToken>& tokens)
{
    std::string out;
    for (const auto t : tokens)
        out += t == test::ScriptedLlamaState::bos ? std::string("^") : t < 256 ? std::string(1, char(t)) : "#";
    return out;
}

class LlamaVisionRuntimeTest : public ::testing::Test {
protected:
    LlamaVisionRuntimeTest()
    {
        folder.write("model.gguf", 10);
        folder.write("mmproj.gguf", 10);
        std::ofstream(folder.path / "vision-models.json")
            << R"({"text/model": {"model": "model.gguf"},
                   "vision/model": {"model": "model.gguf", "projector": "mmproj.gguf"}})";
    }

    std::unique_ptr<LlamaVisionRuntime> makeRuntime(std::uint32_t contextSize = 256)
    {
        LlamaVisionRuntime::Options options;
        options.manifest = folder.path / "vision-models.json";
        options.llama = llama;
        options.contextSize = contextSize;
        return std::make_unique<LlamaVisionRuntime>(options);
    }
    std::shared_ptr<VisionModelContainer> loadText(LlamaVisionRuntime& runtime)
    {
        auto outcome = runtime.load("text/model", nullptr, CancellationToken());
        EXPECT_TRUE(outcome.container) << (outcome.error ? outcome.error->description() : "");
        return outcome.container;
    }
    VisionGenerationParameters parameters(int maxTokens = 24)
    {
        VisionGenerationParameters p;
        p.maxTokens = maxTokens;
        return p;
    }

    test::TestLoop testLoop;
    test::TempFolder folder;
    std::shared_ptr<test::ScriptedRuntime> llama = std::make_shared<test::ScriptedRuntime>();
    std::shared_ptr<test::ScriptedLlamaState> state = llama->state;
};

TEST_F(LlamaVisionRuntimeTest, LoadsGoThroughTheListAndReportProgress)
{
    auto runtime = makeRuntime();
    std::vector<double> progress;
    auto loaded = runtime->load("text/model", [&](double p) { progress.push_back(p); }, CancellationToken());
    ASSERT_TRUE(loaded.container);
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(state->loadedPaths, std::vector<std::string>{(folder.path / "model.gguf").string()});

    CancellationToken cancelled;
    cancelled.cancel();
    struct Case {
        const char* name;
        std::string id;
        CancellationToken cancel;
        VisionRuntimeError error;
    };
    const Case cases[] = {
        {"not listed", "nobody/model", CancellationToken(), {Kind::notListed, "nobody/model"}},
        {"a projector the model cannot take", "vision/model", CancellationToken(),
         {Kind::loadFailed, (folder.path / "mmproj.gguf").string()}},
        {"cancelled while loading", "text/model", cancelled, {Kind::superseded, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto outcome = runtime->load(c.id, nullptr, c.cancel);
        EXPECT_EQ(outcome.container, nullptr);
        EXPECT_EQ(outcome.error, c.error);
    }
    state->loadFails = true;
    EXPECT_EQ(runtime->load("text/model", nullptr, CancellationToken()).error,
              (VisionRuntimeError{Kind::loadFailed, (folder.path / "model.gguf").string()}));
}

TEST_F(LlamaVisionRuntimeTest, ATurnIsTheUsersTextInTheModelsOwnChatFormat)
{
    struct Case {
        const char* name;
        std::optional<LlamaChatTurn> turn;
        std::string decoded;
        std::vector<std::string> templateText;
    };
    const Case cases[] = {
        {"the model's format", LlamaChatTurn{"<u>", "</u><a>"}, "^<u>Hi <a> there</u><a>", {"<u>", "</u><a>"}},
        {"a model without a template gets the text alone", std::nullopt, "^Hi <a> there", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->chatTurn = c.turn;
        state->templateTokenized.clear();
        auto runtime = makeRuntime();
        auto container = loadText(*runtime);
        ASSERT_TRUE(container);
        state->setScript({step(" fine"), step(" thanks"), endOfGeneration()});
        state->memory.clear();
        const auto reply = container->respond({"Hi <a> there", 0, 0}, std::nullopt, parameters());
        EXPECT_EQ(reply, (VisionReply{" fine thanks", std::nullopt}));
        std::vector<LlamaToken> prompt(state->memory.begin(), state->memory.end() - 2);
        EXPECT_EQ(textOf(prompt), c.decoded);
        EXPECT_EQ(state->templateTokenized, c.templateText) << "the user's text is never read as special tokens";
        const auto& s = state->samplerSettings.back();
        EXPECT_EQ(s.kind, LlamaSamplerSettings::Kind::chain);
        EXPECT_FLOAT_EQ(s.temperature, 0.3f);
        EXPECT_FLOAT_EQ(s.topP, 1.0f);
        EXPECT_EQ(s.topK, 0);
        EXPECT_FLOAT_EQ(s.repeatPenalty, 1.0f);
    }
}

TEST_F(LlamaVisionRuntimeTest, ALongTextKeepsItsEndToFitTheContext)
{
    std::string typed;
    for (int i = 0; typed.size() < 1000; ++i)
        typed += "word" + std::to_string(i) + " ";
    const std::string head = "Head:";
    const std::string tail = "\nNext:";
    const VisionPrompt prompt{head + typed + tail, head.size(), typed.size()};
    struct Case {
        const char* name;
        std::uint32_t contextSize;
        std::string decoded; // without the beginning-of-text token
    };
    // 256 positions less the 24 of the reply and a margin of 8 leave 224 for the prompt.
    const Case cases[] = {
        {"too long: the text before the caret loses its start", 256,
         head + typed.substr(typed.size() - (224 - 1 - head.size() - tail.size())) + tail},
        {"fits whole", 4096, prompt.text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto runtime = makeRuntime(c.contextSize);
        auto container = loadText(*runtime);
        ASSERT_TRUE(container);
        state->setScript({endOfGeneration()});
        state->takeDecodes();
        EXPECT_TRUE(container->respond(prompt, std::nullopt, parameters(24)).ok());
        EXPECT_EQ(textOf(state->memory), "^" + c.decoded);
        LlamaPos next = 0;
        for (const auto& d : state->takeDecodes()) {
            EXPECT_LE(d.tokens.size(), LlamaVisionRuntime::decodeChunk);
            EXPECT_EQ(d.start, next) << "batches follow each other";
            next = d.start + LlamaPos(d.tokens.size());
        }
    }

    auto runtime = makeRuntime(64);
    auto container = loadText(*runtime);
    const VisionPrompt fixed{std::string(100, 'x'), 0, 0};
    EXPECT_EQ(container->respond(fixed, std::nullopt, parameters()).error,
              (VisionRuntimeError{Kind::generationFailed, "the prompt does not fit the model's context"}));
}

TEST_F(LlamaVisionRuntimeTest, TheReplyEndsAtTheTokenLimitOrTheEndOfGeneration)
{
    auto runtime = makeRuntime();
    auto container = loadText(*runtime);
    ASSERT_TRUE(container);
    std::vector<test::ScriptStep> many(30, step(" w"));
    struct Case {
        const char* name;
        std::vector<test::ScriptStep> script;
        int maxTokens;
        std::string text;
    };
    const Case cases[] = {
        {"the token limit", many, 5, " w w w w w"},
        {"the end of generation", {step(" a"), step(" b"), endOfGeneration(), step(" c")}, 24, " a b"},
        {"no tokens asked for", many, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        state->setScript(c.script);
        EXPECT_EQ(container->respond({"Go", 0, 0}, std::nullopt, parameters(c.maxTokens)).text, c.text);
    }
}

TEST_F(LlamaVisionRuntimeTest, EachTurnStartsAFreshConversationOnOneContext)
{
    auto runtime = makeRuntime();
    auto container = loadText(*runtime);
    ASSERT_TRUE(container);
    state->setScript({endOfGeneration()});
    container->respond({"First turn", 0, 0}, std::nullopt, parameters());
    state->setScript({endOfGeneration()});
    container->respond({"Second", 0, 0}, std::nullopt, parameters());
    EXPECT_EQ(textOf(state->memory), "^Second");
    EXPECT_EQ(state->contextsMade, 1);
    EXPECT_EQ(state->contextOptions.back().contextSize, 256u);
}

TEST_F(LlamaVisionRuntimeTest, AnImageWithoutAProjectorIsRefusedBeforeAnyWork)
{
    auto runtime = makeRuntime();
    auto container = loadText(*runtime);
    ASSERT_TRUE(container);
    state->takeDecodes();
    const auto reply = container->respond({"Describe", 0, 0}, std::filesystem::path("/tmp/shot.png"), parameters());
    EXPECT_EQ(reply, (VisionReply{"", VisionRuntimeError{Kind::imageUnsupported, ""}}));
    EXPECT_EQ(reply.error->description(), "This model cannot read images: it has no image projector.");
    EXPECT_TRUE(state->takeDecodes().empty());
}

} // namespace
} // namespace veln
