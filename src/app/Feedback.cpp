#include "app/Feedback.h"

#include "app/ServiceAddress.h"
#include "base/MainLoop.h"
#include "base/Text.h"
#include "platform/OsVersion.h"
#include "platform/Platform.h"
#include "platform/AppBundle.h"
#include "platform/HttpClient.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace veln::Feedback {

namespace {
std::function<std::string()> g_placementSummary;
} // namespace

void setPlacementSummarySource(std::function<std::string()> source)
{
    g_placementSummary = std::move(source);
}

std::string environmentLine()
{
    const auto& bundle = *Platform::current().bundle;
    return "Veln " + bundle.infoString("CFBundleShortVersionString", "?") + " ("
        + bundle.infoString("CFBundleVersion", "?") + ") · " + OsVersion::displayString();
}

std::string title(std::string_view text)
{
    std::string_view first = text;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) {
            first = text.substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    return text::graphemePrefix(first, 120);
}

std::string body(std::string_view text, std::string_view placementSummary)
{
    return std::string(text) + "\n\n---\nGhost placement (recent, no content):\n" + std::string(placementSummary);
}

void submit(const std::string& text, Kind kind, std::function<void(bool)> completion)
{
    auto done = std::make_shared<std::function<void(bool)>>(std::move(completion));
    auto endpoint = ServiceAddress::endpoint("/api/issue");
    if (!endpoint) {
        MainLoop::main().post([done] {
            if (*done)
                (*done)(false);
        });
        return;
    }
    const std::string summary = g_placementSummary ? g_placementSummary() : "(no recent predictions captured)";
    const nlohmann::json report = {
        {"kind", toString(kind)},
        {"title", title(text)},
        {"body", body(text, summary)},
        {"environment", environmentLine()},
    };
    HttpRequest request;
    request.method = "POST";
    request.url = *endpoint;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = report.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.connectTimeout = Millis(15000);
    request.totalTimeout = Millis(15000);
    Platform::current().http->send(std::move(request), [done](HttpResponse response) {
        if (*done)
            (*done)(response.ok());
    });
}

} // namespace veln::Feedback
