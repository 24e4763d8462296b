#include "app/Updater.h"

#include "base/SharedInstance.h"
#include "base/MainLoop.h"
#include "platform/Platform.h"
#include "platform/DefaultsStore.h"

namespace veln {

namespace {
SharedInstance<Updater> g_sharedUpdater;
} // namespace

Updater& Updater::shared()
{
    return g_sharedUpdater.get([] {
        return std::unique_ptr<Updater>(new Updater());
    });
}

void Updater::resetShared()
{
    g_sharedUpdater.reset();
}

Updater::Updater()
{
    if (auto framework = Platform::current().updates)
        m_controller = framework->makeStandardController(true, this);
}

Updater::~Updater() = default;

std::set<std::string> Updater::allowedChannels()
{
    const auto value = Platform::current().defaults->get("updateChannel");
    // Absent, or not a string, reads as "beta", as the settings store reads it.
    const std::string channel = value && value->is_string() ? value->get<std::string>() : std::string("beta");
    if (channel == "beta")
        return {"beta"};
    return {};
}

void Updater::checkForUpdates()
{
    if (m_controller)
        m_controller->checkForUpdates();
}

} // namespace veln
