#include "platform/ProcessRunner.h"

#include <array>
#include <utility>

namespace veln {

namespace {

constexpr std::array kErrors = {
    std::pair{ProcessError::launchFailed, "launchFailed"},
    std::pair{ProcessError::timedOut, "timedOut"},
    std::pair{ProcessError::ioFailed, "ioFailed"},
};

} // namespace

std::string_view toString(ProcessError error)
{
    for (const auto& [value, name] : kErrors)
        if (value == error)
            return name;
    return "ioFailed";
}

std::optional<ProcessError> processErrorFromString(std::string_view name)
{
    for (const auto& [value, text] : kErrors)
        if (text == name)
            return value;
    return std::nullopt;
}

std::string_view description(ProcessError error)
{
    switch (error) {
    case ProcessError::launchFailed: return "The program could not be started.";
    case ProcessError::timedOut: return "The program took too long and was stopped.";
    case ProcessError::ioFailed: return "Could not talk to the program.";
    }
    return "Could not talk to the program.";
}

} // namespace veln
