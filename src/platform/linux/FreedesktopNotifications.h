// Local notices through the desktop's notification service (org.freedesktop.Notifications on the
// session bus, reached with GDBus). There is no per-application permission on such a desktop:
// the authorisation answer is whether a notification service answers on the bus, and notices are
// sent only once it did. Bus calls run on a worker of this object's own, in the order they were
// asked for; completions come back on main. Made and used on main.
#pragma once

#include "base/AliveToken.h"
#include "base/SerialExecutor.h"
#include "platform/NotificationCenter.h"

#include <memory>
#include <string>

namespace veln::linux_platform {

class FreedesktopNotifications final : public NotificationCenter {
public:
    static constexpr const char* serviceName = "org.freedesktop.Notifications";
    static constexpr const char* objectPath = "/org/freedesktop/Notifications";
    static constexpr const char* applicationName = "Veln";

    // On the session bus, or on the bus at `busAddress` when one is given (a private bus).
    explicit FreedesktopNotifications(std::string busAddress = {});
    ~FreedesktopNotifications() override;

    void requestAuthorization(NotificationAuthorizationOptions options,
                              std::function<void(bool granted, std::optional<std::string> error)> completion) override;
    void add(NotificationRequest request) override;

private:
    struct Bus;
    // Owned by the worker's jobs only: the connection and whether the service answered.
    std::shared_ptr<Bus> m_bus;
    std::unique_ptr<SerialExecutor> m_worker;
    // Last: answers posted back from the worker do nothing once the center is gone.
    AliveToken m_alive;
};

} // namespace veln::linux_platform
