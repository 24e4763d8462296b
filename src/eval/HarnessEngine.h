// The llama.cpp engine as the evaluation harnesses drive it: load once, set the texts and
// parameters of the next request, predict one typing context at a time. Every answer arrives on
// the main loop, like the engine's own awaited calls. llama() wraps a real PredictionEngine (all
// computing stays on its worker thread); tests substitute scripted engines. Owned by one run;
// main thread.
#pragma once

#include "capture/TypingContext.h"
#include "prediction/PredictionEngine.h"
#include "state/ModelChoice.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace veln {

class HarnessEngine {
public:
    // Nothing on success, else the error's text as the engine describes it.
    using LoadDone = std::function<void(std::optional<std::string> error)>;

    virtual ~HarnessEngine() = default;

    virtual void load(ModelChoice tier, LoadDone onDone) = 0;
    virtual void loadGGUF(const std::string& path, LoadDone onDone) = 0;

    virtual void setConfidenceParams(double earlyStopProb, double showThreshold) = 0;
    virtual void setLengthParams(int shortCap, double extendConfidence) = 0;
    virtual void setProfile(const std::string& text) = 0;
    virtual void setContext(const std::string& text) = 0;
    virtual void setActivity(const std::string& text) = 0;
    // The next prediction decodes its whole prompt afresh.
    virtual void clearCachedTokens() = 0;
    virtual void resetContextMemory() = 0;

    // The last streamed suggestion, "" when there is none.
    virtual void predict(const TypingContext& context, std::function<void(std::string)> onDone) = 0;
    virtual void predictWithConfidence(const TypingContext& context,
                                       std::function<void(PredictionWithConfidence)> onDone) = 0;
    // One short phrase of what the screen text shows the user doing, "" when there is none.
    virtual void summarize(const std::string& screen, std::function<void(std::string)> onDone) = 0;

    // A fresh PredictionEngine on the real llama.cpp.
    static std::unique_ptr<HarnessEngine> llama(PredictionEngine::Options options = {});
};

// Makes the engine of one run (or of one tier of the evaluation).
using HarnessEngineFactory = std::function<std::unique_ptr<HarnessEngine>()>;

} // namespace veln
