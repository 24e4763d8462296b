#include "app/Updater.h"

#include "base/MainLoop.h"
#include "platform/Platform.h"
#include "platform/DefaultsStore.h"

namespace veln {

namespace {
std::unique_ptr<Updater> g_updater;
} // namespace

Updater& Updater::shared()
{
    VELN_ASSERT_MAIN();
    if (!g_updater)
        g_updater.reset(new Updater());
    return *g_updater;
}

void Updater::resetShared()
{
    g_updater.reset();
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
