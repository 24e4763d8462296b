#include "platform/sim/ScriptedVisionLanguageRuntime.h"

#include <chrono>

namespace veln::sim {

class ScriptedVisionLanguageRuntime::Container final : public VisionModelContainer {
public:
    Container(ScriptedVisionLanguageRuntime& runtime, std::string hubID)
        : m_runtime(runtime), m_hubID(std::move(hubID))
    {
    }

    VisionReply respond(const VisionPrompt& prompt, const std::optional<std::filesystem::path>& image,
                        const VisionGenerationParameters& parameters) override
    {
        return m_runtime.respond(m_hubID, prompt, image, parameters);
    }

private:
    // The runtime outlives its containers: the engine owns both and drops containers first.
    ScriptedVisionLanguageRuntime& m_runtime;
    std::string m_hubID;
};

void ScriptedVisionLanguageRuntime::failLoads(const std::string& hubID, std::optional<VisionRuntimeError> error)
{
    std::lock_guard lock(m_mutex);
    if (error)
        m_failures.insert_or_assign(hubID, *error);
    else
        m_failures.erase(hubID);
}

void ScriptedVisionLanguageRuntime::setProgress(std::vector<double> fractions)
{
    std::lock_guard lock(m_mutex);
    m_progress = std::move(fractions);
}

void ScriptedVisionLanguageRuntime::setResponder(Responder responder)
{
    std::lock_guard lock(m_mutex);
    m_responder = std::move(responder);
}

void ScriptedVisionLanguageRuntime::setLoadGate(Gate gate)
{
    {
        std::lock_guard lock(m_mutex);
        m_loadGate = gate;
    }
    m_changed.notify_all();
}

void ScriptedVisionLanguageRuntime::setGenerationGate(Gate gate)
{
    {
        std::lock_guard lock(m_mutex);
        m_generationGate = gate;
    }
    m_changed.notify_all();
}

bool ScriptedVisionLanguageRuntime::waitFor(const std::function<bool()>& done, Millis timeout)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, timeout, done);
}

bool ScriptedVisionLanguageRuntime::waitForHeldLoads(std::size_t count, Millis timeout)
{
    return waitFor([&] { return m_heldLoads >= count; }, timeout);
}

bool ScriptedVisionLanguageRuntime::waitForHeldTurns(std::size_t count, Millis timeout)
{
    return waitFor([&] { return m_heldTurns >= count; }, timeout);
}

bool ScriptedVisionLanguageRuntime::waitForFinishedLoads(std::size_t count, Millis timeout)
{
    return waitFor([&] { return m_finishedLoads >= count; }, timeout);
}

std::vector<std::string> ScriptedVisionLanguageRuntime::loadsStarted() const
{
    std::lock_guard lock(m_mutex);
    return m_loadsStarted;
}

std::vector<std::thread::id> ScriptedVisionLanguageRuntime::loadThreads() const
{
    std::lock_guard lock(m_mutex);
    return m_loadThreads;
}

std::vector<ScriptedVisionLanguageRuntime::Turn> ScriptedVisionLanguageRuntime::turns() const
{
    std::lock_guard lock(m_mutex);
    return m_turns;
}

std::vector<std::uint64_t> ScriptedVisionLanguageRuntime::cacheLimits() const
{
    std::lock_guard lock(m_mutex);
    return m_cacheLimits;
}

VisionLoadOutcome ScriptedVisionLanguageRuntime::load(const std::string& hubID, const Progress& progress,
                                                      const CancellationToken& cancel)
{
    auto outcome = loadHeld(hubID, progress, cancel);
    {
        std::lock_guard lock(m_mutex);
        ++m_finishedLoads;
    }
    m_changed.notify_all();
    return outcome;
}

VisionLoadOutcome ScriptedVisionLanguageRuntime::loadHeld(const std::string& hubID, const Progress& progress,
                                                          const CancellationToken& cancel)
{
    std::vector<double> fractions;
    {
        std::unique_lock lock(m_mutex);
        m_loadsStarted.push_back(hubID);
        m_loadThreads.push_back(std::this_thread::get_id());
        ++m_heldLoads;
        m_changed.notify_all();
        // A cancel sets no condition this lock guards, so the wait looks at the token again
        // every few milliseconds.
        while (m_loadGate == Gate::held && !cancel.isCancelled())
            m_changed.wait_for(lock, std::chrono::milliseconds(2));
        --m_heldLoads;
        fractions = m_progress;
    }
    if (cancel.isCancelled())
        return {nullptr, VisionRuntimeError{VisionRuntimeError::Kind::superseded, ""}};
    for (const double f : fractions) {
        if (progress)
            progress(f);
    }
    std::lock_guard lock(m_mutex);
    if (const auto failure = m_failures.find(hubID); failure != m_failures.end())
        return {nullptr, failure->second};
    return {std::make_shared<Container>(*this, hubID), std::nullopt};
}

void ScriptedVisionLanguageRuntime::setCacheLimit(std::uint64_t bytes)
{
    std::lock_guard lock(m_mutex);
    m_cacheLimits.push_back(bytes);
}

void ScriptedVisionLanguageRuntime::setMemory(VisionRuntimeMemory figures)
{
    std::lock_guard lock(m_mutex);
    m_memory = figures;
}

VisionRuntimeMemory ScriptedVisionLanguageRuntime::memory()
{
    std::lock_guard lock(m_mutex);
    return m_memory;
}

VisionReply ScriptedVisionLanguageRuntime::respond(const std::string& hubID, const VisionPrompt& prompt,
                                                   const std::optional<std::filesystem::path>& image,
                                                   const VisionGenerationParameters& parameters)
{
    Turn turn{hubID, prompt, image, parameters, std::this_thread::get_id()};
    Responder responder;
    {
        std::unique_lock lock(m_mutex);
        m_turns.push_back(turn);
        ++m_heldTurns;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_generationGate == Gate::open; });
        --m_heldTurns;
        responder = m_responder;
    }
    return responder ? responder(turn) : VisionReply{};
}

} // namespace veln::sim
