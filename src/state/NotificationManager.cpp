#include "state/NotificationManager.h"

#include "base/Uuid.h"
#include "platform/Platform.h"
#include "platform/NotificationCenter.h"

namespace veln::NotificationManager {

void requestAuthorization()
{
    if (auto center = Platform::current().notifications)
        center->requestAuthorization({.alert = true, .sound = true}, [](bool, std::optional<std::string>) {});
}

void notify(const std::string& title, const std::string& body)
{
    if (auto center = Platform::current().notifications)
        center->add({Uuid::make(), title, body});
}

} // namespace veln::NotificationManager
