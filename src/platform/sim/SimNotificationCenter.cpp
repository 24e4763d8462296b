#include "platform/sim/SimNotificationCenter.h"

#include "base/MainLoop.h"

namespace veln::sim {

void SimNotificationCenter::requestAuthorization(NotificationAuthorizationOptions options,
                                                 std::function<void(bool, std::optional<std::string>)> completion)
{
    m_requests.push_back(options);
    m_authorized = m_userAllows;
    if (completion) {
        const bool granted = m_authorized;
        MainLoop::main().post([completion = std::move(completion), granted] { completion(granted, std::nullopt); });
    }
}

void SimNotificationCenter::add(NotificationRequest request)
{
    if (!m_authorized) {
        ++m_refused;
        return;
    }
    m_delivered.push_back(std::move(request));
}

} // namespace veln::sim
