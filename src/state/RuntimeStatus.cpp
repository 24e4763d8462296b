#include "state/RuntimeStatus.h"

#include "base/SharedInstance.h"
#include "base/MainLoop.h"
#include "platform/Accessibility.h"
#include "platform/EventSystem.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cmath>

namespace veln {

namespace {
SharedInstance<RuntimeStatus> g_sharedRuntimeStatus;
} // namespace

RuntimeStatus& RuntimeStatus::shared()
{
    return g_sharedRuntimeStatus.get([] {
        auto& platform = Platform::current();
        return std::make_unique<RuntimeStatus>(platform.accessibility, platform.events);
    });
}

void RuntimeStatus::resetShared()
{
    g_sharedRuntimeStatus.reset();
}

RuntimeStatus::RuntimeStatus(std::shared_ptr<Accessibility> accessibility, std::shared_ptr<EventSystem> events)
    : m_accessibility(std::move(accessibility))
    , m_events(std::move(events))
{
    refreshPermissions();
}

void RuntimeStatus::requestAccessibility()
{
    VELN_ASSERT_MAIN();
    if (m_accessibility)
        m_accessibility->isProcessTrustedWithPrompt(true);
    refreshPermissions();
}

void RuntimeStatus::refreshPermissions()
{
    VELN_ASSERT_MAIN();
    accessibilityGranted = m_accessibility && m_accessibility->isProcessTrusted();
    inputMonitoringGranted = m_events && m_events->listenAccessGranted();
}

std::string RuntimeStatus::modelStateText() const
{
    const ModelState& state = modelState();
    switch (state.kind()) {
    case ModelState::Kind::idle:
        return "not loaded";
    case ModelState::Kind::downloading: {
        // Whole percent, halves away from zero (0.125 shows 13%). A progress that is not a number
        // shows 0 rather than an undefined conversion.
        const double percent = downloadProgress() * 100.0;
        const long long whole = std::isfinite(percent) ? std::llround(std::clamp(percent, -1e15, 1e15)) : 0;
        return "downloading " + std::to_string(whole) + "%";
    }
    case ModelState::Kind::loading:
        return "loading\u2026";
    case ModelState::Kind::ready:
        return "ready";
    case ModelState::Kind::error:
        return "error: " + state.message();
    }
    return "not loaded";
}

std::string_view toString(RuntimeStatus::ModelState::Kind kind)
{
    using Kind = RuntimeStatus::ModelState::Kind;
    switch (kind) {
    case Kind::idle:
        return "idle";
    case Kind::downloading:
        return "downloading";
    case Kind::loading:
        return "loading";
    case Kind::ready:
        return "ready";
    case Kind::error:
        return "error";
    }
    return "idle";
}

} // namespace veln
