// The alternative prediction engine, an actor on a vision-language runtime: one plain-text
// few-shot prompt per request, no streaming, no prompt cache, no confidence. One model load runs at
// a time, shared by every caller; generations never overlap, and a queued request that a newer one
// overtook answers "" without generating. Owned by the coordinator (one per process).
//
// Threads: the engine's state (the held model, the pending load, the request counter) lives on the
// main loop, where every public method is called and every reply arrives; the runtime's work runs
// as jobs on the engine's serial executor, the one thread that computes with the model. Replies of
// work still queued when the engine is destroyed hear "withdrawn"; a running load is cancelled and
// a running generation finishes first (the executor, the last member, joins it).
#pragma once

#include "base/AliveToken.h"
#include "base/Completion.h"
#include "base/SerialExecutor.h"
#include "platform/VisionLanguageRuntime.h"
#include "state/BenchmarkResult.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veln {

class MLXEngine {
public:
    template <typename T>
    using Handler = typename Completion<T>::Handler;
    // Nothing on success.
    using LoadOutcome = std::optional<VisionRuntimeError>;

    // The instruction every prediction starts with (381 characters).
    static constexpr std::string_view systemPrompt =
        "You finish the user's sentence inline, like a phone keyboard. Reply with ONLY the next few words (3 to "
        "8) that continue their text. Do NOT repeat or restate ANY word they already wrote. No quotes, labels, "
        "preamble, or explanation. Never refuse, never ask a question, never reply as an assistant. If Context "
        "is given, use it to make the continuation specific, but never copy it out.";
    // Appended to every prompt built here, leading space included.
    static constexpr std::string_view noThink = " /no_think";
    static constexpr std::array<std::string_view, 4> fewShot = {
        "\n\nExamples (Next is ONLY the continuation):\n",
        "Text: I will be there at\nNext: the front desk by noon\n",
        "Text: Thank you so much for\nNext: your help with the report\n",
        "Text: Apologies for the\nNext: delay in my reply\n\n",
    };
    static constexpr std::string_view screenInstruction =
        "In one short phrase, say what the user is doing on this screen and the specific product or content "
        "they are looking at.";
    static constexpr std::array<std::string_view, 6> benchmarkOpenings = {
        "The quick brown fox ", "I wanted to follow up on ", "Thanks so much for ",
        "Let me know if you ", "Here is a summary of the ", "Looking forward to "};
    static constexpr std::string_view engineLabel = "Apple MLX";
    // The runtime's buffer-cache limit, set by every engine made.
    static constexpr std::uint64_t cacheLimitBytes = 64ull << 20;
    static constexpr float temperature = 0.3f;
    static constexpr float topP = 1.0f;

    // A null runtime means llama.cpp with the vision model list in the application-support folder.
    explicit MLXEngine(std::string modelID, std::shared_ptr<VisionLanguageRuntime> runtime = nullptr);
    ~MLXEngine();
    MLXEngine(const MLXEngine&) = delete;
    MLXEngine& operator=(const MLXEngine&) = delete;

    // Main thread, answered at once: the state is kept there.
    const std::string& modelID() const;
    bool isLoaded() const;
    // A model is held and it is the one for `id`.
    bool isLoaded(std::string_view id) const;

    // Makes the model for `modelID` (the current one when none is given) available. A different id
    // drops the held model first and forgets (cancels) a pending load of the old one, whose callers
    // hear `superseded`; callers of the same id share one load, and only its starter's `progress`
    // hears the fractions, on the engine's thread. A failed load leaves nothing pending, so the next
    // call starts afresh.
    void load(std::optional<std::string> modelID, VisionLanguageRuntime::Progress progress, Handler<LoadOutcome> onDone);

    // The next words after `typed` (the text before the caret), with an optional context brief.
    // "" without a model and when a newer request overtook this one while it waited; the reply's
    // error when the generation failed. The caller cleans the text.
    void predict(std::string context, std::string typed, int maxTokens, Handler<VisionReply> onDone);
    // One phrase of what the screenshot at `imagePath` shows the user doing.
    void describeScreen(std::string imagePath, int maxTokens, Handler<VisionReply> onDone);
    // The prompt exactly as given, no image; a failure answers "".
    void rawGenerate(std::string prompt, int maxTokens, Handler<std::string> onDone);
    // Two untimed predictions, then `runs` timed ones over the openings in turn. Nothing without a
    // model, for no runs, or when a timed run failed or produced no text (its time measured nothing
    // the user would wait for).
    void benchmark(int runs, std::string modelName, Handler<std::optional<BenchmarkResult>> onDone);
    // The runtime's memory figures, read on the engine's thread after the work queued before.
    void memory(Handler<VisionRuntimeMemory> onDone);

    // Removes a reasoning section and the thinking switches from raw model output; no trimming.
    static std::string stripReasoning(std::string_view text);
    // The whole user turn of predict(): instruction, examples, the brief when there is one, the
    // text, then noThink. The text before the caret is the part that may be shortened from its
    // start to fit the model's context.
    static VisionPrompt predictionPrompt(std::string_view context, std::string_view typed);
    static VisionPrompt screenPrompt();
    // Times in milliseconds, in the order measured, to the figures of a result; nothing when empty.
    static std::optional<BenchmarkResult> benchmarkResult(std::vector<double> times, std::string modelName);

private:
    struct PendingLoad;
    struct Holding;

    void respond(VisionPrompt prompt, std::optional<std::string> image, int maxTokens,
                 Completion<VisionReply> reply);
    void finishLoad(const std::shared_ptr<PendingLoad>& task, VisionLoadOutcome outcome);
    void dropHeldModel();
    void forgetPendingLoad();
    VisionGenerationParameters parameters(int maxTokens) const;

    std::shared_ptr<VisionLanguageRuntime> m_runtime;

    // Main thread.
    std::string m_modelID;
    std::shared_ptr<Holding> m_holding;
    std::shared_ptr<PendingLoad> m_loadTask;
    // Set when the newest generation has ended; none before the first.
    std::shared_ptr<std::atomic<bool>> m_generationTail;
    // Written on main, read by queued generations on the worker.
    std::atomic<std::uint64_t> m_generationSeq{0};
    // Replies posted back to main are guarded by it: the engine may be gone by then. Declared
    // before the executor, which must die first.
    AliveToken m_alive;

    // Last: destroyed first, so a running job finishes before the state it uses goes away.
    SerialExecutor m_executor;
};

} // namespace veln
