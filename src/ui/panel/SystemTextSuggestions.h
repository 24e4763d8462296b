// The system's own inline predictions, which compete with our ghost text: whether they are on (the
// global default "NSAutomaticInlinePredictionEnabled", read with the defaults tool), turning them off
// with the same tool, and opening the Keyboard settings. The tool runs on a worker of this object's
// own with a short time-out, never on the main loop. Process-wide instance shared(); main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/Published.h"
#include "base/SerialExecutor.h"
#include "platform/ProcessRunner.h"

#include <functional>
#include <memory>
#include <optional>

namespace veln::ui {

class SystemTextSuggestions {
public:
    static constexpr const char* tool = "/usr/bin/defaults";
    static constexpr const char* key = "NSAutomaticInlinePredictionEnabled";
    static constexpr const char* keyboardSettingsURL = "x-apple.systempreferences:com.apple.Keyboard-Settings.extension";
    // Long enough for a busy system, short enough that a hung tool cannot hold the answers back.
    static constexpr Millis toolTimeout{3000};

    static SystemTextSuggestions& shared();
    static void resetShared();

    SystemTextSuggestions();
    ~SystemTextSuggestions();
    SystemTextSuggestions(const SystemTextSuggestions&) = delete;
    SystemTextSuggestions& operator=(const SystemTextSuggestions&) = delete;

    // The last answer read. A missing key, a value that is not a Boolean and a tool that cannot
    // answer all mean on, which is also the value until the first read has answered.
    Published<bool> inlinePredictionEnabled{true};

    // Whether this system has the feature at all; where it has not, nothing here runs the tool.
    static bool available();

    // Reads the global value again; a read asked for while one runs is made once that one ends.
    void refresh();
    // Writes false to the global value and waits for the tool, then runs `then` on the main loop and
    // reads the value again. `then` runs whether or not the write worked.
    void disableInlinePrediction(std::function<void()> then = {});
    // Opens the Keyboard pane of the system settings; nothing is reported when it cannot.
    static void openKeyboardSettings();

    // The tool's argument vectors: the value's type, the value, and the write.
    static ProcessRequest readTypeRequest();
    static ProcessRequest readRequest();
    static ProcessRequest writeRequest();
    // What the tool's answers mean: the answer to the type query, and the answer to the value
    // query when the type was a Boolean.
    static bool enabledFromAnswers(const ProcessResult& type, const std::optional<ProcessResult>& value);
    // Runs the two queries with `runner` (blocking; on the worker).
    static bool readEnabled(ProcessRunner& runner);

    // True while a read or a write is queued or running.
    bool busy() const { return m_pending > 0; }

private:
    void startRead();
    void finishRead(bool enabled);

    std::unique_ptr<SerialExecutor> m_worker;
    int m_pending = 0;
    bool m_reading = false;
    bool m_readAgain = false;
    // Last: replies posted back from the worker do nothing once the instance is gone.
    AliveToken m_alive;
};

} // namespace veln::ui
