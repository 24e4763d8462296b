#include "app/Telemetry.h"

#include "base/SharedInstance.h"
#include "app/ServiceAddress.h"
#include "state/SettingsStore.h"
#include "base/Text.h"
#include "capture/SensitiveContent.h"
#include "platform/Platform.h"
#include "state/ModelChoice.h"
#include "platform/AppBundle.h"

#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <functional>

namespace veln {

namespace {

SharedInstance<Telemetry> g_sharedTelemetry;
Telemetry::RecordSource g_recordSource;

std::string shortVersion()
{
    return Platform::current().bundle->infoString("CFBundleShortVersionString", "?");
}

// Invalid UTF-8 is replaced rather than failing the whole batch.
std::string compact(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// FNV-1a followed by a final avalanche: well mixed, and stable within the process.
std::uint64_t hash64(std::string_view text)
{
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

} // namespace

Telemetry& Telemetry::shared()
{
    return g_sharedTelemetry.get([] {
        return std::unique_ptr<Telemetry>(new Telemetry());
    });
}

void Telemetry::resetShared()
{
    g_sharedTelemetry.reset();
}

void Telemetry::setRecordSource(RecordSource source)
{
    g_recordSource = std::move(source);
}

Telemetry::Telemetry()
    : m_endpoint(ServiceAddress::endpoint("/api/telemetry"))
{
}

std::vector<TelemetryRecord> Telemetry::records() const
{
    return g_recordSource ? g_recordSource() : std::vector<TelemetryRecord>{};
}

void Telemetry::start()
{
    VELN_ASSERT_MAIN();
    m_timer = MainLoop::main().startTimer(uploadInterval, m_alive.guard([this] { flush(); }), TimerRepeat::repeating);
}

std::string Telemetry::category(std::string_view bundleID)
{
    struct Category {
        const char* name;
        std::vector<const char*> fragments;
    };
    static const std::array<Category, 6> table = {{
        {"email", {"mail", "outlook", "spark", "airmail", "sparrow"}},
        {"messaging", {"messages", "slack", "discord", "telegram", "whatsapp", "signal", "teams"}},
        {"browser", {"safari", "chrome", "chromium", "firefox", "arc", "edge", "brave", "dia", "vivaldi"}},
        {"notes", {"notes", "obsidian", "bear", "notion", "craft", "ulysses", "drafts"}},
        {"docs", {"word", "pages", "docs", "textedit", "googledocs"}},
        {"social", {"twitter", "tweetbot", "mastodon", "reddit", "linkedin"}},
    }};
    const std::string id = text::lowercased(bundleID);
    for (const auto& category : table) {
        for (const char* fragment : category.fragments) {
            if (id.find(fragment) != std::string::npos)
                return category.name;
        }
    }
    return "other";
}

bool Telemetry::inSample(std::string_view id)
{
    return hash64(id) % 100 <= 9;
}

void Telemetry::flush()
{
    VELN_ASSERT_MAIN();
    auto& settings = SettingsStore::shared();
    if (!settings.shareTelemetry.get() || m_sending)
        return;
    const std::string model(toString(settings.model.get()));

    std::vector<TelemetryRecord> kept;
    for (auto& record : records()) {
        if (record.outcome == "shown" || m_uploaded.contains(record.id))
            continue;
        if (SensitiveContent::isSensitiveText(record.suggestion) || SensitiveContent::isSensitiveText(record.left)
            || SensitiveContent::isSensitiveApp(record.app))
            continue;
        const bool accepted = record.outcome.starts_with("accepted");
        if (accepted || record.outcome == "dismissed" || inSample(record.id))
            kept.push_back(std::move(record));
        else
            m_uploaded.insert(record.id); // never sent, never considered again
    }
    if (kept.empty() || !m_endpoint)
        return;

    nlohmann::json events = nlohmann::json::array();
    std::vector<std::string> ids;
    for (const auto& record : kept) {
        const bool accepted = record.outcome.starts_with("accepted");
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(record.time.time_since_epoch()).count();
        events.push_back({
            {"ts", static_cast<std::int64_t>(ms)},
            {"appCategory", category(record.app)},
            {"model", model},
            {"prefix", accepted ? text::graphemeSuffix(record.left, 240) : std::string()},
            {"suggestion", accepted ? text::graphemePrefix(record.suggestion, 240) : std::string()},
            {"accepted", accepted},
            {"outcome", record.outcome},
            {"source", record.source},
        });
        ids.push_back(record.id);
    }
    const nlohmann::json body = {
        {"installID", settings.installID()},
        {"appVersion", shortVersion()},
        {"events", std::move(events)},
    };

    HttpRequest request;
    request.method = "POST";
    request.url = *m_endpoint;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = compact(body);
    request.connectTimeout = requestTimeout;
    request.totalTimeout = requestTimeout;

    m_sending = true;
    const std::uint64_t batch = ++m_batch;
    m_task = Platform::current().http->send(std::move(request), m_alive.guard([this, batch, ids](HttpResponse response) {
        finishBatch(batch, response.ok(), ids);
    }));
    m_watchdog = MainLoop::main().startTimer(requestTimeout + watchdogGrace, m_alive.guard([this, batch, ids] {
        m_task.cancel();
        finishBatch(batch, false, ids);
    }));
}

void Telemetry::finishBatch(std::uint64_t batch, bool success, const std::vector<std::string>& ids)
{
    // Exactly one outcome per batch: whichever of the answer and the watchdog comes first.
    if (!m_sending || batch != m_batch)
        return;
    m_sending = false;
    m_watchdog.cancel();
    if (!success)
        return;
    m_uploaded.insert(ids.begin(), ids.end());
    if (m_uploaded.size() > uploadedPruneAbove) {
        std::set<std::string> still;
        for (const auto& record : records()) {
            if (m_uploaded.contains(record.id))
                still.insert(record.id);
        }
        m_uploaded = std::move(still);
    }
}

void Telemetry::deleteSharedData(std::function<void(bool)> completion)
{
    VELN_ASSERT_MAIN();
    auto done = std::make_shared<std::function<void(bool)>>(std::move(completion));
    auto endpoint = ServiceAddress::endpoint("/api/telemetry");
    if (!endpoint) {
        MainLoop::main().post([done] {
            if (*done)
                (*done)(false);
        });
        return;
    }
    HttpRequest request;
    request.method = "DELETE";
    request.url = *endpoint;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = compact({{"installID", SettingsStore::shared().installID()}});
    request.connectTimeout = requestTimeout;
    request.totalTimeout = requestTimeout;

    // The service no longer holds this install's data, but the records still in memory must not
    // go up again: they count as sent. Identifiers of records that left the history are dropped,
    // which keeps the set small.
    auto forgetSent = m_alive.guard([this] {
        std::set<std::string> keep;
        for (const auto& record : records())
            keep.insert(record.id);
        m_uploaded = std::move(keep);
    });
    Platform::current().http->send(std::move(request), [forgetSent, done](HttpResponse response) mutable {
        const bool success = response.ok();
        if (success)
            forgetSent();
        if (*done)
            (*done)(success);
    });
}

} // namespace veln
