// A process runner whose programs a test scripts: each executable path answers through a handler;
// an unknown one fails to launch, as a missing program would. Every request is recorded. Safe
// from any thread.
#pragma once

#include "platform/ProcessRunner.h"

#include <cerrno>
#include <functional>
#include <map>
#include <mutex>

namespace veln::sim {

class ScriptedProcessRunner final : public ProcessRunner {
public:
    using Handler = std::function<ProcessResult(const ProcessRequest&)>;

    void on(const std::string& executable, Handler handler)
    {
        std::lock_guard lock(m_mutex);
        m_handlers[executable] = std::move(handler);
    }
    // A program that prints `output` and exits with `exitCode`.
    void answer(const std::string& executable, std::string output, int exitCode = 0)
    {
        on(executable, [output = std::move(output), exitCode](const ProcessRequest&) {
            ProcessResult result;
            result.exitCode = exitCode;
            result.standardOutput = output;
            return result;
        });
    }

    std::vector<ProcessRequest> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    bool canRun(const std::string& executable) const override
    {
        std::lock_guard lock(m_mutex);
        return m_handlers.count(executable) > 0;
    }

    ProcessResult run(const ProcessRequest& request) override
    {
        Handler handler;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(request);
            if (auto it = m_handlers.find(request.executable); it != m_handlers.end())
                handler = it->second;
        }
        if (!handler) {
            ProcessResult missing;
            missing.error = ProcessError::launchFailed;
            missing.osError = ENOENT;
            return missing;
        }
        ProcessResult result = handler(request);
        // The same cap as the real runner, so callers meet truncation in tests too.
        auto cap = [&](std::string& text, bool& truncated) {
            if (text.size() > request.outputLimit) {
                text.resize(request.outputLimit);
                truncated = true;
            }
        };
        cap(result.standardOutput, result.outputTruncated);
        cap(result.standardError, result.errorTruncated);
        return result;
    }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Handler> m_handlers;
    std::vector<ProcessRequest> m_requests;
};

} // namespace veln::sim
