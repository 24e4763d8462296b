// The accessibility API over the simulated desktop. Answers come from the SimElement fields;
// per-element latency is checked against the messaging time-out (a slower answer is
// "cannot complete") and, on a virtual clock, moves time on by what the call waited. Main thread.
#pragma once

#include "platform/Accessibility.h"
#include "platform/sim/SimElement.h"

#include <memory>
#include <vector>

namespace veln::sim {

class Desktop;
struct ObserverState;

class SimAccessibility final : public Accessibility {
public:
    explicit SimAccessibility(std::weak_ptr<Desktop> desktop) : m_desktop(std::move(desktop)) {}

    AXElement systemWide() override;
    AXElement application(std::int32_t pid) override;
    AXResult copyAttribute(const AXElement& element, std::string_view attribute) override;
    AXResult copyParameterizedAttribute(const AXElement& element, std::string_view attribute,
                                        const AXValue& parameter) override;
    AXError setAttribute(const AXElement& element, std::string_view attribute, const AXValue& value) override;
    AXResult attributeNames(const AXElement& element) override;
    AXError setMessagingTimeout(const AXElement& element, double seconds) override;
    std::optional<std::int32_t> pid(const AXElement& element) override;
    std::unique_ptr<AXObserver> createObserver(std::int32_t pid, ObserverCallback callback) override;
    bool isProcessTrusted() override;
    bool isProcessTrustedWithPrompt(bool prompt) override;

    // Called by the desktop: hands the notification to every observer of the element's process.
    void dispatch(const std::shared_ptr<SimElement>& element, const std::string& notification);
    // Scripting and inspection.
    void failObserverCreation(bool fail) { m_failObservers = fail; }
    int liveObservers() const;
    int messagesSent() const { return m_messages; }
    int trustPrompts() const { return m_prompts; }

private:
    // Checks trust, liveness, latency and scripted failures; success means "go on and answer".
    AXError admit(const SimElement& element);
    AXResult computed(const std::shared_ptr<SimElement>& element, std::string_view attribute);
    AXResult parameterized(const SimElement& element, std::string_view attribute, const AXValue& parameter);
    std::vector<std::string> names(const SimElement& element);
    std::shared_ptr<SimElement> resolve(const AXElement& element) const;

    std::weak_ptr<Desktop> m_desktop;
    std::vector<std::weak_ptr<ObserverState>> m_observers;
    double m_defaultTimeout = 6.0;
    bool m_failObservers = false;
    int m_messages = 0;
    int m_prompts = 0;
};

} // namespace veln::sim
