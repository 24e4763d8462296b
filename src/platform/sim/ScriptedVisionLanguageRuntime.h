// A vision-language runtime whose answers a test scripts: which identifiers load or fail, the
// progress a load reports, the reply of each turn, and gates that hold loads or generations until
// the test releases them, so it can queue work behind them. Records every load and every turn
// with the thread it ran on. Safe from any thread; the gates block the caller's thread (the
// engine's), never the test's main loop.
#pragma once

#include "base/Clock.h"
#include "platform/VisionLanguageRuntime.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace veln::sim {

class ScriptedVisionLanguageRuntime final : public VisionLanguageRuntime {
public:
    struct Turn {
        std::string hubID;
        VisionPrompt prompt;
        std::optional<std::filesystem::path> image;
        VisionGenerationParameters parameters;
        std::thread::id thread;
    };
    using Responder = std::function<VisionReply(const Turn& turn)>;
    enum class Gate { open, held };

    // Loads of this identifier fail with `error`; nothing clears it again.
    void failLoads(const std::string& hubID, std::optional<VisionRuntimeError> error);
    // Reported in order by every load before it answers.
    void setProgress(std::vector<double> fractions);
    // Answers each turn; without one every turn answers "".
    void setResponder(Responder responder);
    // What memory() answers; all zero until set.
    void setMemory(VisionRuntimeMemory figures);

    // While held, loads (or turns) wait at the gate; a held load that is cancelled answers
    // `superseded` at once.
    void setLoadGate(Gate gate);
    void setGenerationGate(Gate gate);
    // Blocks until `count` loads (or turns) wait at their gate; false after `timeout` of real time.
    bool waitForHeldLoads(std::size_t count, Millis timeout = Millis(20000));
    bool waitForHeldTurns(std::size_t count, Millis timeout = Millis(20000));
    // Blocks until `count` loads have answered, whatever they answered.
    bool waitForFinishedLoads(std::size_t count, Millis timeout = Millis(20000));

    std::vector<std::string> loadsStarted() const;
    std::vector<std::thread::id> loadThreads() const;
    std::vector<Turn> turns() const;
    std::vector<std::uint64_t> cacheLimits() const;

    VisionLoadOutcome load(const std::string& hubID, const Progress& progress,
                           const CancellationToken& cancel) override;
    void setCacheLimit(std::uint64_t bytes) override;
    VisionRuntimeMemory memory() override;

private:
    class Container;
    VisionLoadOutcome loadHeld(const std::string& hubID, const Progress& progress, const CancellationToken& cancel);
    VisionReply respond(const std::string& hubID, const VisionPrompt& prompt,
                        const std::optional<std::filesystem::path>& image,
                        const VisionGenerationParameters& parameters);
    bool waitFor(const std::function<bool()>& done, Millis timeout);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, VisionRuntimeError> m_failures;
    std::vector<double> m_progress;
    Responder m_responder;
    Gate m_loadGate = Gate::open;
    Gate m_generationGate = Gate::open;
    std::size_t m_heldLoads = 0;
    std::size_t m_heldTurns = 0;
    std::size_t m_finishedLoads = 0;
    std::vector<std::string> m_loadsStarted;
    std::vector<std::thread::id> m_loadThreads;
    std::vector<Turn> m_turns;
    std::vector<std::uint64_t> m_cacheLimits;
    VisionRuntimeMemory m_memory;
};

} // namespace veln::sim
