// One model request of the prediction pipeline: what it was started for and what it has gathered
// so far. Made by the pipeline, shared with the engine's replies, and read by the recorder when it
// ends. Main thread.
#pragma once

#include "base/Clock.h"
#include "capture/TypingContext.h"
#include "coordinator/RequestToken.h"
#include "platform/AXValue.h"
#include "prediction/PredictionEngine.h"

#include <memory>
#include <string>

namespace veln {

struct ModelRequest {
    std::shared_ptr<const TypingContext> context;
    RequestToken token;
    // The latest element when the request started; null when none was known.
    AXElement startElement;
    bool forced = false;
    SteadyTime started;
    std::string brief;
    std::string modelText;
    bool cancelled = false;
    // The stream was abandoned because the field, the element or the switch changed.
    bool stoppedReading = false;
    bool finished = false;
    PredictionStream stream;

    void cancel()
    {
        cancelled = true;
        stream.cancel();
    }
};

} // namespace veln
