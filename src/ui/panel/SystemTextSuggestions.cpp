#include "ui/panel/SystemTextSuggestions.h"

#include "base/DebugLog.h"
#include "base/MainLoop.h"
#include "base/SharedInstance.h"
#include "base/Text.h"
#include "platform/Platform.h"
#include "platform/SystemInfo.h"
#include "platform/Workspace.h"

namespace veln::ui {

namespace {
SharedInstance<SystemTextSuggestions> g_sharedSystemTextSuggestions;

ProcessRequest defaultsRequest(std::vector<std::string> arguments)
{
    ProcessRequest request;
    request.executable = SystemTextSuggestions::tool;
    request.arguments = std::move(arguments);
    request.timeout = SystemTextSuggestions::toolTimeout;
    request.killGrace = Millis(500);
    // The answers are one short line each.
    request.outputLimit = 4096;
    return request;
}
} // namespace

SystemTextSuggestions& SystemTextSuggestions::shared()
{
    return g_sharedSystemTextSuggestions.get([] { return std::make_unique<SystemTextSuggestions>(); });
}

void SystemTextSuggestions::resetShared()
{
    g_sharedSystemTextSuggestions.reset();
}

SystemTextSuggestions::SystemTextSuggestions() = default;
SystemTextSuggestions::~SystemTextSuggestions() = default;

ProcessRequest SystemTextSuggestions::readTypeRequest()
{
    return defaultsRequest({"read-type", "-g", key});
}

ProcessRequest SystemTextSuggestions::readRequest()
{
    return defaultsRequest({"read", "-g", key});
}

ProcessRequest SystemTextSuggestions::writeRequest()
{
    return defaultsRequest({"write", "-g", key, "-bool", "false"});
}

bool SystemTextSuggestions::enabledFromAnswers(const ProcessResult& type, const std::optional<ProcessResult>& value)
{
    // Only a stored Boolean false turns the feature off; anything the tool cannot tell us leaves it on.
    if (!type.succeeded() || text::trimmed(type.standardOutput) != "Type is boolean")
        return true;
    if (!value || !value->succeeded())
        return true;
    return text::trimmed(value->standardOutput) != "0";
}

bool SystemTextSuggestions::readEnabled(ProcessRunner& runner)
{
    const ProcessResult type = runner.run(readTypeRequest());
    std::optional<ProcessResult> value;
    if (type.succeeded() && text::trimmed(type.standardOutput) == "Type is boolean")
        value = runner.run(readRequest());
    return enabledFromAnswers(type, value);
}

bool SystemTextSuggestions::available()
{
    const auto& info = Platform::current().systemInfo;
    return info && info->hasSystemInlinePrediction();
}

void SystemTextSuggestions::refresh()
{
    VELN_ASSERT_MAIN();
    if (!available())
        return;
    if (m_reading) {
        m_readAgain = true;
        return;
    }
    startRead();
}

void SystemTextSuggestions::startRead()
{
    auto runner = Platform::current().processes;
    if (!runner) {
        finishRead(true);
        return;
    }
    if (!m_worker)
        m_worker = std::make_unique<SerialExecutor>("app.tarno.system-text", SerialExecutor::OnDestroy::drop);
    m_reading = true;
    ++m_pending;
    auto reply = m_alive.guard([this](bool enabled) {
        --m_pending;
        finishRead(enabled);
    });
    m_worker->submit([runner, poster = MainLoop::main().poster(), reply]() mutable {
        const bool enabled = readEnabled(*runner);
        poster.post([reply, enabled]() mutable { reply(enabled); });
    });
}

void SystemTextSuggestions::finishRead(bool enabled)
{
    m_reading = false;
    if (inlinePredictionEnabled.get() != enabled)
        inlinePredictionEnabled = enabled;
    if (m_readAgain) {
        m_readAgain = false;
        startRead();
    }
}

void SystemTextSuggestions::disableInlinePrediction(std::function<void()> then)
{
    VELN_ASSERT_MAIN();
    auto runner = available() ? Platform::current().processes : nullptr;
    auto done = m_alive.guard([this, then = std::move(then)] {
        if (then)
            then();
        refresh();
    });
    if (!runner) {
        done();
        return;
    }
    if (!m_worker)
        m_worker = std::make_unique<SerialExecutor>("app.tarno.system-text", SerialExecutor::OnDestroy::drop);
    ++m_pending;
    auto reply = m_alive.guard([this, done]() mutable {
        --m_pending;
        done();
    });
    m_worker->submit([runner, poster = MainLoop::main().poster(), reply]() mutable {
        // The exit status is not read: whatever the tool did shows in the read that follows.
        const ProcessResult result = runner->run(writeRequest());
        if (result.error)
            logLine("System text suggestions: the defaults tool did not run (" + std::string(description(*result.error)) + ")");
        poster.post([reply]() mutable { reply(); });
    });
}

void SystemTextSuggestions::openKeyboardSettings()
{
    VELN_ASSERT_MAIN();
    if (auto workspace = Platform::current().workspace)
        workspace->openURL(keyboardSettingsURL);
}

} // namespace veln::ui
