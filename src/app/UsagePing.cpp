#include "app/UsagePing.h"

#include "app/ServiceAddress.h"
#include "state/SettingsStore.h"
#include "platform/Platform.h"
#include "platform/AppBundle.h"
#include "platform/HttpClient.h"

namespace veln::UsagePing {

std::optional<std::string> address()
{
    return ServiceAddress::endpoint("/api/ping",
        {{"i", SettingsStore::shared().installID()},
         {"v", Platform::current().bundle->infoString("CFBundleShortVersionString", "?")}});
}

void send()
{
    auto url = address();
    if (!url)
        return;
    HttpRequest request;
    request.method = "GET";
    request.url = *url;
    request.connectTimeout = Millis(15000);
    request.totalTimeout = Millis(15000);
    Platform::current().http->send(std::move(request), [](HttpResponse) {});
}

} // namespace veln::UsagePing
