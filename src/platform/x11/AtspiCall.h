// Two helpers for calling libatspi: the owning reference of an object it answers, and the error
// of one call with what it means to a caller of the accessibility API. Main thread.
#pragma once

#include "platform/AXError.h"

#include <atspi/atspi.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>

namespace veln::x11 {

struct GObjectUnref {
    void operator()(void* object) const
    {
        if (object)
            g_object_unref(object);
    }
};
template <typename T>
using Ref = std::unique_ptr<T, GObjectUnref>;

// The error of one libatspi call; empty until the call fails.
class CallError {
public:
    CallError() = default;
    ~CallError()
    {
        if (m_error)
            g_error_free(m_error);
    }
    CallError(const CallError&) = delete;
    CallError& operator=(const CallError&) = delete;

    GError** out()
    {
        if (m_error) {
            g_error_free(m_error);
            m_error = nullptr;
        }
        return &m_error;
    }
    explicit operator bool() const { return m_error != nullptr; }

    // What the failure means to a caller of the accessibility API.
    AXError axError() const
    {
        if (!m_error)
            return AXError::success;
        std::string message = m_error->message ? m_error->message : "";
        std::transform(message.begin(), message.end(), message.begin(), [](unsigned char c) { return std::tolower(c); });
        auto has = [&](std::string_view what) { return message.find(what) != std::string::npos; };
        if (has("noreply") || has("timeout") || has("timed out") || has("did not receive a reply"))
            return AXError::cannotComplete;
        // The last two are libatspi's own, for an application or a process that is gone.
        if (has("unknownobject") || has("serviceunknown") || has("disconnected") || has("namehasnoowner")
            || has("no longer exists") || has("is defunct"))
            return AXError::invalidUIElement;
        if (has("unknownmethod") || has("unknowninterface"))
            return AXError::attributeUnsupported;
        return AXError::failure;
    }

private:
    GError* m_error = nullptr;
};

} // namespace veln::x11
