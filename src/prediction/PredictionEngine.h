// The llama.cpp prediction engine, an actor: one model and one reused context live on its serial
// executor, and every operation is a job there, answered on the main loop. Generations run one after
// another in call order; a reload cancels what is outstanding and answers predictions empty while it
// runs. Owned by the coordinator (one per process); its public methods are called on main.
#pragma once

#include "base/CancellationToken.h"
#include "base/Completion.h"
#include "base/SerialExecutor.h"
#include "capture/TypingContext.h"
#include "state/BenchmarkResult.h"
#include "prediction/OtherWork.h"
#include "prediction/LlamaApi.h"
#include "state/ModelChoice.h"
#include "prediction/PredictionEngineError.h"
#include "prediction/PromptBuilder.h"
#include "prediction/StreamedGeneration.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace veln {

class SystemInfo;

// The consumer's end of a streamed prediction: dropping it (or cancel()) stops the generation
// within one token. Move-only; main thread.
class PredictionStream {
public:
    PredictionStream() = default;
    explicit PredictionStream(CancellationToken token) : m_token(std::move(token)) {}
    ~PredictionStream() { cancel(); }
    PredictionStream(PredictionStream&& other) noexcept : m_token(std::exchange(other.m_token, std::nullopt)) {}
    PredictionStream& operator=(PredictionStream&& other) noexcept;
    PredictionStream(const PredictionStream&) = delete;
    PredictionStream& operator=(const PredictionStream&) = delete;

    void cancel() const
    {
        if (m_token)
            m_token->cancel();
    }

private:
    std::optional<CancellationToken> m_token;
};

struct PredictionEngineOptions {
    // The models folder; the default is Paths::models().
    std::filesystem::path modelsDirectory;
    // For the thread count; the default is the installed platform's.
    std::shared_ptr<SystemInfo> systemInfo;
    FlashAttention flashAttention = FlashAttention::enabled;
};

struct PredictionWithConfidence {
    std::string output;
    double confidence = 0;
    bool shown = false;
};

class PredictionEngine {
public:
    template <typename T>
    using Handler = typename Completion<T>::Handler;
    // Nothing on success.
    using LoadOutcome = std::optional<PredictionEngineError>;

    using Options = PredictionEngineOptions;

    // Constants of every generation.
    static constexpr float temperature = 0.3f;
    static constexpr float repeatPenalty = 1.2f;
    static constexpr std::int32_t repeatLastN = 64;
    static constexpr std::uint32_t seed = 1234;
    static constexpr std::int32_t topK = 40;
    static constexpr float topP = 0.95f;
    static constexpr int minTokensBeforeGate = 2;

    // A null runtime means the real llama.cpp.
    explicit PredictionEngine(std::unique_ptr<LlamaRuntime> runtime = nullptr, Options options = {});
    ~PredictionEngine();
    PredictionEngine(const PredictionEngine&) = delete;
    PredictionEngine& operator=(const PredictionEngine&) = delete;

    // Loads the tier's file from the models folder, else the file TARNO_GGUF names. Does nothing
    // when a model is loaded already; switching goes through reload().
    void load(ModelChoice choice, Handler<LoadOutcome> onDone);
    // A file by path, without a tier (developer harnesses). Nothing when a model is loaded already.
    void loadGGUF(std::string path, Handler<LoadOutcome> onDone);
    // Replaces whatever is loaded; a failed reload leaves the engine empty.
    void reload(ModelChoice choice, Handler<LoadOutcome> onDone);

    // The texts of the next requests, stored trimmed.
    void setProfile(std::string text);
    void setContext(std::string text);
    void setActivity(std::string text);
    void setConfidenceParams(double earlyStopProb, double showThreshold);
    void setLengthParams(int shortCap, double extendConfidence);

    void cachedPromptTokens(Handler<std::vector<LlamaToken>> onDone);
    void setCachedTokens(std::vector<LlamaToken> tokens);
    void modelNeedsFullDecode(Handler<bool> onDone);
    void setNeedsFullDecode(bool value);
    void resetContextMemory();

    // Each element is the whole current suggestion; "" withdraws what was sent. Elements and then
    // onFinished arrive on main, onFinished exactly once (also when the engine goes away).
    [[nodiscard]] PredictionStream predictStream(TypingContext context,
                                                 std::function<void(const std::string&)> onElement,
                                                 std::function<void()> onFinished);
    // The stream's last element ("" when none). Cancelling `token` ends the generation and answers
    // the last element taken so far.
    void predict(TypingContext context, CancellationToken token, Handler<std::string> onDone);
    void predictWithConfidence(TypingContext context, Handler<PredictionWithConfidence> onDone);

    // One short phrase of what the screen shows the user doing, or "".
    void summarize(std::string screen, Handler<std::string> onDone);
    static bool summaryLeaks(std::string_view summary, std::string_view input);
    // Nothing without a model, during a reload, or with no timed runs.
    void benchmark(int runs, Handler<std::optional<BenchmarkResult>> onDone);

    // What is loaded, as the last finished job left it. Main thread.
    bool isLoaded() const;
    std::optional<ModelChoice> currentChoice() const;

    static constexpr std::array<std::string_view, 6> benchmarkOpenings = {
        "The quick brown fox ", "I wanted to follow up on ", "Thanks so much for ",
        "Let me know if you ", "Here is a summary of the ", "Looking forward to "};

private:
    struct Snapshot {
        bool loaded = false;
        std::optional<ModelChoice> choice;
    };

    // Worker thread.
    LoadOutcome loadTier(ModelChoice choice, const std::optional<std::string>& tarnoGGUF);
    LoadOutcome loadPath(const std::string& path, std::optional<ModelChoice> choice);
    std::optional<std::string> resolveGGUFPath(ModelChoice choice, const std::optional<std::string>& tarnoGGUF) const;
    int performanceCores() const;
    int processorCount() const;
    LlamaContext* ensureContext();
    void teardown();
    std::optional<GenerationSettings> prepare(const TypingContext& context);
    GenerationResult generate(const TypingContext& context, const StreamedGeneration::Send& send,
                              const StreamedGeneration::IsCancelled& isCancelled);
    std::string predictNow(const TypingContext& context);
    std::optional<BenchmarkResult> benchmarkNow(int runs);
    void publish();

    // Main thread: outstanding generations, cancelled by a reload or by destruction.
    struct Outstanding {
        CancellationToken token;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    Outstanding track();
    void cancelOutstanding();

    std::unique_ptr<LlamaRuntime> m_runtime;
    Options m_options;

    // Worker-thread state.
    std::unique_ptr<LlamaModel> m_model;
    std::unique_ptr<LlamaContext> m_context;
    PrefixCache m_prefix;
    std::optional<ModelChoice> m_choice;
    PromptBuilder m_promptBuilder{1500};
    double m_earlyStopProb = 0.05;
    double m_showThreshold = 0.12;
    int m_shortCap = 4;
    double m_extendConfidence = 0.4;
    std::string m_userProfile;
    std::string m_contextText;
    std::string m_activityText;
    // Read before each prediction (and once at a load, so the first has a window to judge by).
    OtherWork m_otherWork;

    // Set on main when a reload is asked for, cleared by the reload job.
    std::atomic<bool> m_reloading{false};
    mutable std::mutex m_snapshotMutex;
    Snapshot m_snapshot;
    std::vector<Outstanding> m_outstanding;

    // Last: destroyed first, so a running job finishes before the state it uses goes away.
    SerialExecutor m_executor;
};

} // namespace veln
