// Local user notifications: the authorisation request and immediate notices. Completions arrive
// on the main thread. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace veln {

struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
};

struct NotificationAuthorizationOptions {
    bool alert = false;
    bool sound = false;
};

class NotificationCenter {
public:
    virtual ~NotificationCenter() = default;
    // `completion` gets whether the user allowed it and, when it went wrong, an error text.
    virtual void requestAuthorization(NotificationAuthorizationOptions options,
                                      std::function<void(bool granted, std::optional<std::string> error)> completion) = 0;
    // Delivers at once when allowed; otherwise nothing happens and nothing is reported.
    virtual void add(NotificationRequest request) = 0;
};

} // namespace veln
