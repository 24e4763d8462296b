#include "platform/AddressOpener.h"

#include "base/DebugLog.h"
#include "platform/ProcessRunner.h"

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace veln {

namespace {

// An address xdg-open may be given: something to open, never an option of xdg-open itself, and
// nothing that a program reading it as a line could split.
bool openable(const std::string& url)
{
    if (url.empty() || url.front() == '-')
        return false;
    return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

std::optional<std::string> xdgOpen()
{
    for (const char* candidate : {"/usr/bin/xdg-open", "/usr/local/bin/xdg-open", "/bin/xdg-open"})
        if (::access(candidate, X_OK) == 0)
            return std::string(candidate);
    return std::nullopt;
}

} // namespace

bool openAddress(const std::shared_ptr<ProcessRunner>& processes, SerialExecutor& opener, const std::string& url)
{
    if (!openable(url) || !processes)
        return false;
    auto program = xdgOpen();
    if (!program)
        return false;
    ProcessRequest request;
    request.executable = *program;
    request.arguments = {url};
    request.timeout = Millis(10000);
    request.launcher = true;
    opener.submit([processes, request = std::move(request)] {
        const auto result = processes->run(request);
        // Still running is what xdg-open does where it waits on the browser it started.
        if (result.error == ProcessError::timedOut)
            logLine("Opening an address: xdg-open still runs after 10 s (it may wait on the browser it started); left running");
        else if (!result.succeeded())
            logLine("Opening an address: xdg-open could not open an address (" +
                    (result.error ? std::string(description(*result.error))
                                  : "status " + std::to_string(result.exitCode.value_or(-1))) +
                    ")");
    });
    return true;
}

} // namespace veln
