// A scripted stand-in for the engine the harnesses drive: answers from a table keyed by the typed
// text, after a chosen latency on the test's virtual clock, and records every call in order. All
// engines a factory makes share one state, so a test can read it after the run let them go.
// Answers arrive on the main loop, as the real engine's do.
#pragma once

#include "base/Clock.h"
#include "base/MainLoop.h"
#include "eval/HarnessEngine.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veln::test {

struct ScriptedHarnessState {
    struct Answer {
        std::string output;
        double confidence = 0.5;
        Millis latency{0};
    };
    // By typed text; a text without an entry gets `fallback`.
    std::map<std::string, Answer> answers;
    Answer fallback;
    // Summaries by screen text; a screen without an entry gets "".
    std::map<std::string, std::string> summaries;
    // By tier name ("zuvo") or GGUF path: the load's error text.
    std::map<std::string, std::string> loadErrors;
    std::shared_ptr<VirtualClock> clock;

    std::vector<std::string> calls;
    int enginesMade = 0;
    int enginesAlive = 0;
};

class ScriptedHarnessEngine final : public HarnessEngine {
public:
    explicit ScriptedHarnessEngine(std::shared_ptr<ScriptedHarnessState> state) : m_state(std::move(state))
    {
        ++m_state->enginesMade;
        ++m_state->enginesAlive;
    }
    ~ScriptedHarnessEngine() override { --m_state->enginesAlive; }

    static HarnessEngineFactory factory(std::shared_ptr<ScriptedHarnessState> state)
    {
        return [state] { return std::make_unique<ScriptedHarnessEngine>(state); };
    }

    void load(ModelChoice tier, LoadDone onDone) override { answerLoad(std::string(toString(tier)), std::move(onDone)); }
    void loadGGUF(const std::string& path, LoadDone onDone) override { answerLoad(path, std::move(onDone)); }

    void setConfidenceParams(double earlyStopProb, double showThreshold) override
    {
        log("confidence " + number(earlyStopProb) + " " + number(showThreshold));
    }
    void setLengthParams(int shortCap, double extendConfidence) override
    {
        log("length " + std::to_string(shortCap) + " " + number(extendConfidence));
    }
    void setProfile(const std::string& text) override { log("profile " + text); }
    void setContext(const std::string& text) override { log("context " + text); }
    void setActivity(const std::string& text) override { log("activity " + text); }
    void clearCachedTokens() override { log("clearCachedTokens"); }
    void resetContextMemory() override { log("resetContextMemory"); }

    void predict(const TypingContext& context, std::function<void(std::string)> onDone) override
    {
        log("predict " + context.leftText + " @" + std::to_string(context.caretOffset) + " " + context.appBundleID);
        const auto answer = answerFor(context.leftText);
        answerLater(answer.latency, [onDone = std::move(onDone), output = answer.output] { onDone(output); });
    }

    void predictWithConfidence(const TypingContext& context,
                               std::function<void(PredictionWithConfidence)> onDone) override
    {
        log("predictWithConfidence " + context.leftText + " @" + std::to_string(context.caretOffset) + " "
            + context.appBundleID);
        const auto answer = answerFor(context.leftText);
        PredictionWithConfidence reply{answer.output, answer.output.empty() ? 0 : answer.confidence,
                                       !answer.output.empty()};
        answerLater(answer.latency, [onDone = std::move(onDone), reply] { onDone(reply); });
    }

    void summarize(const std::string& screen, std::function<void(std::string)> onDone) override
    {
        log("summarize " + screen);
        const auto it = m_state->summaries.find(screen);
        answerLater(Millis(0), [onDone = std::move(onDone), summary = it == m_state->summaries.end() ? std::string()
                                                                                                  : it->second] {
            onDone(summary);
        });
    }

private:
    static std::string number(double value)
    {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", value);
        return buffer;
    }

    void log(std::string call) { m_state->calls.push_back(std::move(call)); }

    ScriptedHarnessState::Answer answerFor(const std::string& typed) const
    {
        const auto it = m_state->answers.find(typed);
        return it == m_state->answers.end() ? m_state->fallback : it->second;
    }

    void answerLoad(const std::string& what, LoadDone onDone)
    {
        log("load " + what);
        std::optional<std::string> error;
        if (const auto it = m_state->loadErrors.find(what); it != m_state->loadErrors.end())
            error = it->second;
        MainLoop::main().post([onDone = std::move(onDone), error] { onDone(error); });
    }

    void answerLater(Millis latency, std::function<void()> answer)
    {
        MainLoop::main().post([clock = m_state->clock, latency, answer = std::move(answer)] {
            if (clock)
                clock->advance(latency);
            answer();
        });
    }

    std::shared_ptr<ScriptedHarnessState> m_state;
};

} // namespace veln::test
