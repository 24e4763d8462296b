// The accessibility API of the desktop: reading and writing other applications' element trees,
// parameterized queries, messaging time-outs, focus observers and the trust check. Main thread:
// every call is a blocking cross-process message bounded by the element's messaging time-out.
#pragma once

#include "platform/AXError.h"
#include "platform/AXValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veln {

struct AXResult {
    AXError error = AXError::noValue;
    AXValue value;

    bool ok() const { return error == AXError::success; }
};

// Watches one process. Notifications arrive on the main loop through the observer's callback.
// Destroying the observer removes its notifications and its run-loop source.
class AXObserver {
public:
    virtual ~AXObserver() = default;
    virtual AXError addNotification(const AXElement& element, std::string_view notification) = 0;
    virtual AXError removeNotification(const AXElement& element, std::string_view notification) = 0;
};

class Accessibility {
public:
    using ObserverCallback = std::function<void(const AXElement& element, const std::string& notification)>;

    virtual ~Accessibility() = default;

    virtual AXElement systemWide() = 0;
    virtual AXElement application(std::int32_t pid) = 0;

    virtual AXResult copyAttribute(const AXElement& element, std::string_view attribute) = 0;
    virtual AXResult copyParameterizedAttribute(const AXElement& element, std::string_view attribute,
                                                const AXValue& parameter) = 0;
    virtual AXError setAttribute(const AXElement& element, std::string_view attribute, const AXValue& value) = 0;
    // The element's attribute names as a list of strings.
    virtual AXResult attributeNames(const AXElement& element) = 0;
    // Set on the system-wide element it becomes the default for every element.
    virtual AXError setMessagingTimeout(const AXElement& element, double seconds) = 0;
    virtual std::optional<std::int32_t> pid(const AXElement& element) = 0;

    // Nothing when the observer cannot be made (no such process, not trusted).
    virtual std::unique_ptr<AXObserver> createObserver(std::int32_t pid, ObserverCallback callback) = 0;

    virtual bool isProcessTrusted() = 0;
    // With prompt the system asks the user to grant trust (the answer comes later).
    virtual bool isProcessTrustedWithPrompt(bool prompt) = 0;
};

} // namespace veln
