#include "prediction/MLXEngine.h"

#include "base/MainLoop.h"
#include "base/Text.h"
#include "prediction/LlamaVisionRuntime.h"

#include <algorithm>
#include <chrono>

namespace veln {

// The one pending load: its identifier, everyone waiting for it, and the switch that cancels it
// once a load of another model has taken its place.
struct MLXEngine::PendingLoad {
    std::string modelID;
    std::vector<Completion<LoadOutcome>> waiters;
    CancellationToken cancel;
};

// The model the engine holds. Generations take a reference when they are queued; `dropped` tells
// them, when their turn comes, that the engine has let go of it meanwhile.
struct MLXEngine::Holding {
    std::shared_ptr<VisionModelContainer> container;
    std::atomic<bool> dropped{false};
};

MLXEngine::MLXEngine(std::string modelID, std::shared_ptr<VisionLanguageRuntime> runtime)
    : m_runtime(runtime ? std::move(runtime) : LlamaVisionRuntime::makeDefault()), m_modelID(std::move(modelID)),
      m_executor("mlx-engine")
{
    m_runtime->setCacheLimit(cacheLimitBytes);
}

MLXEngine::~MLXEngine()
{
    // A running load stops early; queued jobs are dropped and their replies withdrawn.
    if (m_loadTask)
        m_loadTask->cancel.cancel();
}

const std::string& MLXEngine::modelID() const
{
    VELN_ASSERT_MAIN();
    return m_modelID;
}

bool MLXEngine::isLoaded() const
{
    VELN_ASSERT_MAIN();
    return m_holding != nullptr;
}

bool MLXEngine::isLoaded(std::string_view id) const
{
    VELN_ASSERT_MAIN();
    return m_holding && m_modelID == id;
}

// ---- Loading -----------------------------------------------------------------------------------

void MLXEngine::dropHeldModel()
{
    if (!m_holding)
        return;
    m_holding->dropped.store(true);
    // The model is freed on the engine's thread, after any generation that still holds it.
    m_executor.submit([holding = std::move(m_holding)] {});
}

void MLXEngine::forgetPendingLoad()
{
    if (!m_loadTask)
        return;
    m_loadTask->cancel.cancel();
    m_loadTask.reset();
}

void MLXEngine::load(std::optional<std::string> modelID, VisionLanguageRuntime::Progress progress,
                     Handler<LoadOutcome> onDone)
{
    VELN_ASSERT_MAIN();
    Completion<LoadOutcome> reply(std::move(onDone));
    if (modelID && *modelID != m_modelID) {
        dropHeldModel();
        forgetPendingLoad();
        m_modelID = *modelID;
    }
    if (m_holding) {
        reply.complete(std::nullopt);
        return;
    }
    if (m_loadTask) {
        m_loadTask->waiters.push_back(reply);
        return;
    }
    auto task = std::make_shared<PendingLoad>();
    task->modelID = m_modelID;
    task->waiters.push_back(reply);
    m_loadTask = task;
    // The answer goes to the loop the load was asked on, taken here on main.
    auto finish = m_alive.guard([this, task](VisionLoadOutcome& outcome) { finishLoad(task, std::move(outcome)); });
    m_executor.submit([this, task, progress = std::move(progress), finish = std::move(finish),
                       main = MainLoop::installedPoster()]() mutable {
        auto outcome = task->cancel.isCancelled()
            ? VisionLoadOutcome{nullptr, VisionRuntimeError{VisionRuntimeError::Kind::superseded, ""}}
            : m_runtime->load(task->modelID, progress, task->cancel);
        main.post([finish = std::move(finish), outcome = std::move(outcome)]() mutable { finish(outcome); });
    });
}

void MLXEngine::finishLoad(const std::shared_ptr<PendingLoad>& task, VisionLoadOutcome outcome)
{
    LoadOutcome answer;
    if (task != m_loadTask) {
        // Forgotten for a load of another model: what it made must not be taken for that model.
        if (outcome.container)
            m_executor.submit([container = std::move(outcome.container)] {});
        answer = VisionRuntimeError{VisionRuntimeError::Kind::superseded, ""};
    } else {
        m_loadTask.reset();
        if (outcome.container) {
            m_holding = std::make_shared<Holding>();
            m_holding->container = std::move(outcome.container);
        } else {
            answer = outcome.error.value_or(VisionRuntimeError{VisionRuntimeError::Kind::loadFailed, task->modelID});
        }
    }
    for (const auto& waiter : task->waiters)
        waiter.complete(answer);
}

// ---- Generation --------------------------------------------------------------------------------

VisionGenerationParameters MLXEngine::parameters(int maxTokens) const
{
    VisionGenerationParameters p;
    p.maxTokens = std::max(maxTokens, 0);
    p.temperature = temperature;
    p.topP = topP;
    p.repetitionPenalty = std::nullopt;
    return p;
}

void MLXEngine::respond(VisionPrompt prompt, std::optional<std::string> image, int maxTokens,
                        Completion<VisionReply> reply)
{
    VELN_ASSERT_MAIN();
    if (!m_holding) {
        reply.complete(VisionReply{});
        return;
    }
    // A request that finds a generation still running or queued waits behind it, and when its
    // turn comes it generates only if no newer request arrived meanwhile. One that finds nothing
    // in the way starts at once.
    const bool queued = m_generationTail && !m_generationTail->load();
    const std::uint64_t number = m_generationSeq.fetch_add(1) + 1;
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_generationTail = finished;
    m_executor.submit([this, holding = m_holding, prompt = std::move(prompt), image = std::move(image),
                       params = parameters(maxTokens), queued, number, finished, reply] {
        VisionReply answer;
        const bool overtaken = queued && number != m_generationSeq.load();
        if (!overtaken && !holding->dropped.load()) {
            std::optional<std::filesystem::path> imagePath;
            if (image)
                imagePath = *image;
            answer = holding->container->respond(prompt, imagePath, params);
            if (answer.ok())
                answer.text = text::trimmed(stripReasoning(answer.text));
            else
                answer.text.clear();
        }
        finished->store(true);
        reply.complete(std::move(answer));
    });
}

void MLXEngine::predict(std::string context, std::string typed, int maxTokens, Handler<VisionReply> onDone)
{
    respond(predictionPrompt(context, typed), std::nullopt, maxTokens, Completion<VisionReply>(std::move(onDone)));
}

void MLXEngine::describeScreen(std::string imagePath, int maxTokens, Handler<VisionReply> onDone)
{
    respond(screenPrompt(), std::move(imagePath), maxTokens, Completion<VisionReply>(std::move(onDone)));
}

void MLXEngine::rawGenerate(std::string prompt, int maxTokens, Handler<std::string> onDone)
{
    Completion<VisionReply> reply([onDone = std::move(onDone)](Completion<VisionReply>::Outcome outcome) {
        if (!onDone)
            return;
        if (!outcome.ok())
            onDone(Completion<std::string>::Outcome(outcome.error()));
        else
            onDone(Completion<std::string>::Outcome(outcome.value().ok() ? outcome.value().text : std::string()));
    });
    respond(VisionPrompt{std::move(prompt), 0, 0}, std::nullopt, maxTokens, reply);
}

void MLXEngine::memory(Handler<VisionRuntimeMemory> onDone)
{
    VELN_ASSERT_MAIN();
    Completion<VisionRuntimeMemory> reply(std::move(onDone));
    m_executor.submit([runtime = m_runtime, reply] { reply.complete(runtime->memory()); });
}

// ---- Prompts and output ------------------------------------------------------------------------

VisionPrompt MLXEngine::predictionPrompt(std::string_view context, std::string_view typed)
{
    VisionPrompt prompt;
    prompt.text = systemPrompt;
    for (const auto piece : fewShot)
        prompt.text += piece;
    if (!context.empty())
        prompt.text.append("Context: ").append(context).append("\n");
    prompt.text += "Text: ";
    prompt.trimmableOffset = prompt.text.size();
    prompt.trimmableLength = typed.size();
    prompt.text.append(typed).append("\nNext:").append(noThink);
    return prompt;
}

VisionPrompt MLXEngine::screenPrompt()
{
    return VisionPrompt{std::string(screenInstruction) + std::string(noThink), 0, 0};
}

std::string MLXEngine::stripReasoning(std::string_view text)
{
    std::string out(text);
    if (const auto end = out.find("</think>"); end != std::string::npos)
        out.erase(0, end + std::string_view("</think>").size());
    else if (const auto start = out.find("<think>"); start != std::string::npos)
        out.resize(start);
    if (const auto channel = out.find("<|channel>"); channel != std::string::npos)
        out.resize(channel);
    for (const std::string_view tag : {"/no_think", "/nothink", "/think"}) {
        for (auto at = out.find(tag); at != std::string::npos; at = out.find(tag, at))
            out.erase(at, tag.size());
    }
    return out;
}

// ---- Benchmark ---------------------------------------------------------------------------------

std::optional<BenchmarkResult> MLXEngine::benchmarkResult(std::vector<double> times, std::string modelName)
{
    if (times.empty())
        return std::nullopt;
    std::sort(times.begin(), times.end());
    BenchmarkResult result;
    result.modelName = std::move(modelName);
    result.engineLabel = engineLabel;
    result.runs = int(times.size());
    double sum = 0;
    for (const double t : times)
        sum += t;
    result.avgMs = sum / double(times.size());
    result.minMs = times.front();
    result.maxMs = times.back();
    result.medianMs = times[times.size() / 2];
    return result;
}

void MLXEngine::benchmark(int runs, std::string modelName, Handler<std::optional<BenchmarkResult>> onDone)
{
    VELN_ASSERT_MAIN();
    Completion<std::optional<BenchmarkResult>> reply(std::move(onDone));
    if (!m_holding || runs <= 0) {
        reply.complete(std::nullopt);
        return;
    }
    // The benchmark occupies the model like one long generation: requests made meanwhile queue
    // behind it, and it is never overtaken.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_generationTail = finished;
    m_executor.submit([holding = m_holding, runs, modelName = std::move(modelName), params = parameters(24),
                       finished, reply] {
        auto run = [&](std::size_t opening) {
            if (holding->dropped.load())
                return VisionReply{"", VisionRuntimeError{VisionRuntimeError::Kind::generationFailed, "model dropped"}};
            auto answer = holding->container->respond(predictionPrompt("", benchmarkOpenings[opening]), std::nullopt,
                                                      params);
            answer.text = text::trimmed(stripReasoning(answer.text));
            return answer;
        };
        run(0);
        run(1);
        std::vector<double> times;
        bool measured = true;
        for (int i = 0; i < runs && measured; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const auto answer = run(std::size_t(i) % benchmarkOpenings.size());
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            measured = answer.ok() && !answer.text.empty();
        }
        finished->store(true);
        reply.complete(measured ? benchmarkResult(std::move(times), modelName) : std::nullopt);
    });
}

} // namespace veln
