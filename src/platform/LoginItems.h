// Launch at login: whether the application is registered to start when the user logs in, and the
// calls that register or unregister it. On Linux an XDG autostart entry; the simulation keeps the
// state in memory and can be told to refuse changes. Main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veln {

enum class LoginItemStatus { notRegistered, enabled };

enum class LoginItemError {
    refused,        // the system would not allow the change
    noExecutable,   // the program's own path is unknown or cannot be written into an entry
    writeFailed,    // the entry could not be written or removed
};

std::string_view toString(LoginItemError error);
// One human-readable sentence per case.
std::string_view description(LoginItemError error);

struct LoginItemFailure {
    LoginItemError error;
    // Extra detail from the system (file and errno text); may be empty.
    std::string detail;
    // description(), then ": " and the detail when there is one.
    std::string text() const;
};

class LoginItems {
public:
    virtual ~LoginItems() = default;

    virtual LoginItemStatus status() const = 0;
    // Nothing on success.
    virtual std::optional<LoginItemFailure> registerApp() = 0;
    virtual std::optional<LoginItemFailure> unregisterApp() = 0;
};

} // namespace veln
