// Simulated notifications: the user's answer to the authorisation request is set by the test;
// notices are delivered only once allowed. Completions are posted to the main loop. Main thread.
#pragma once

#include "platform/NotificationCenter.h"

#include <vector>

namespace veln::sim {

class SimNotificationCenter final : public NotificationCenter {
public:
    void requestAuthorization(NotificationAuthorizationOptions options,
                              std::function<void(bool, std::optional<std::string>)> completion) override;
    void add(NotificationRequest request) override;

    void setUserAllows(bool allows) { m_userAllows = allows; }
    const std::vector<NotificationAuthorizationOptions>& authorizationRequests() const { return m_requests; }
    const std::vector<NotificationRequest>& delivered() const { return m_delivered; }
    int refusedCount() const { return m_refused; }

private:
    bool m_userAllows = true;
    bool m_authorized = false;
    std::vector<NotificationAuthorizationOptions> m_requests;
    std::vector<NotificationRequest> m_delivered;
    int m_refused = 0;
};

} // namespace veln::sim
