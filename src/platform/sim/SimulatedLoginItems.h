// Login items kept in memory. A test can make every change fail (as when the system refuses the
// registration) and count the calls that reached the "system".
#pragma once

#include "platform/LoginItems.h"

namespace veln::sim {

class SimulatedLoginItems final : public LoginItems {
public:
    LoginItemStatus status() const override { return m_status; }

    std::optional<LoginItemFailure> registerApp() override
    {
        ++m_registerCalls;
        if (m_refuse)
            return LoginItemFailure{LoginItemError::refused, "simulated refusal"};
        m_status = LoginItemStatus::enabled;
        return std::nullopt;
    }

    std::optional<LoginItemFailure> unregisterApp() override
    {
        ++m_unregisterCalls;
        if (m_refuse)
            return LoginItemFailure{LoginItemError::refused, "simulated refusal"};
        m_status = LoginItemStatus::notRegistered;
        return std::nullopt;
    }

    // While true, every change fails and leaves the status as it is.
    void setRefusesChanges(bool refuse) { m_refuse = refuse; }
    // Changes the status behind the program's back (the user edited it in the system settings).
    void setStatus(LoginItemStatus status) { m_status = status; }

    int registerCalls() const { return m_registerCalls; }
    int unregisterCalls() const { return m_unregisterCalls; }

private:
    LoginItemStatus m_status = LoginItemStatus::notRegistered;
    bool m_refuse = false;
    int m_registerCalls = 0;
    int m_unregisterCalls = 0;
};

} // namespace veln::sim
