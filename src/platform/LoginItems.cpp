#include "platform/LoginItems.h"

namespace veln {

std::string_view toString(LoginItemError error)
{
    switch (error) {
    case LoginItemError::refused:
        return "refused";
    case LoginItemError::noExecutable:
        return "noExecutable";
    case LoginItemError::writeFailed:
        return "writeFailed";
    }
    return "refused";
}

std::string_view description(LoginItemError error)
{
    switch (error) {
    case LoginItemError::refused:
        return "The system refused to change the login item.";
    case LoginItemError::noExecutable:
        return "The application's own path could not be used for a login item.";
    case LoginItemError::writeFailed:
        return "The login item could not be written.";
    }
    return "The system refused to change the login item.";
}

std::string LoginItemFailure::text() const
{
    std::string out(description(error));
    if (!detail.empty()) {
        out += ": ";
        out += detail;
    }
    return out;
}

} // namespace veln
