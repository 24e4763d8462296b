#include "platform/linux/FreedesktopNotifications.h"

#include "base/DebugLog.h"
#include "base/MainLoop.h"

#include <gio/gio.h>

namespace veln::linux_platform {

namespace {

// A notification service answers at once; a bus that hangs must not hold later notices for long.
constexpr int kCallTimeoutMs = 3000;

std::string takeError(GError* error)
{
    std::string text = error && error->message ? error->message : "unknown error";
    if (error)
        g_error_free(error);
    return text;
}

} // namespace

struct FreedesktopNotifications::Bus {
    std::string address;
    GDBusConnection* connection = nullptr;
    bool serviceAnswered = false;

    ~Bus()
    {
        if (connection)
            g_object_unref(connection);
    }

    // Connects once; the error text when the bus cannot be reached.
    std::optional<std::string> connect()
    {
        if (connection)
            return std::nullopt;
        GError* error = nullptr;
        if (address.empty()) {
            connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        } else {
            connection = g_dbus_connection_new_for_address_sync(
                address.c_str(),
                static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                                  | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                nullptr, nullptr, &error);
        }
        if (!connection)
            return takeError(error);
        // The process must not end because the bus went away.
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        return std::nullopt;
    }

    // The service's answer to a call (a new reference), or the error text.
    GVariant* call(const char* method, GVariant* parameters, const GVariantType* replyType, std::string& errorText)
    {
        GError* error = nullptr;
        // Many desktops start their notification service on the first call: the bus may start it.
        GVariant* reply = g_dbus_connection_call_sync(connection, serviceName, objectPath, serviceName, method, parameters,
                                                      replyType, G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs,
                                                      nullptr, &error);
        if (!reply)
            errorText = takeError(error);
        return reply;
    }
};

FreedesktopNotifications::FreedesktopNotifications(std::string busAddress)
    : m_bus(std::make_shared<Bus>())
    , m_worker(std::make_unique<SerialExecutor>("app.tarno.notifications", SerialExecutor::OnDestroy::drop))
{
    m_bus->address = std::move(busAddress);
}

FreedesktopNotifications::~FreedesktopNotifications() = default;

void FreedesktopNotifications::requestAuthorization(NotificationAuthorizationOptions,
                                                    std::function<void(bool, std::optional<std::string>)> completion)
{
    VELN_ASSERT_MAIN();
    auto reply = m_alive.guard([completion = std::move(completion)](bool granted, std::optional<std::string> error) {
        if (completion)
            completion(granted, std::move(error));
    });
    m_worker->submit([bus = m_bus, poster = MainLoop::main().poster(), reply]() mutable {
        std::optional<std::string> error = bus->connect();
        if (!error) {
            // Alerts need a service that answers; its capabilities list says nothing about sound
            // being allowed, so an answer is all there is to ask for.
            std::string text;
            if (GVariant* answer = bus->call("GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"), text)) {
                g_variant_unref(answer);
                bus->serviceAnswered = true;
            } else {
                error = "no notification service answers: " + text;
            }
        }
        const bool granted = bus->serviceAnswered;
        poster.post([reply, granted, error]() mutable { reply(granted, error); });
    });
}

void FreedesktopNotifications::add(NotificationRequest request)
{
    VELN_ASSERT_MAIN();
    m_worker->submit([bus = m_bus, poster = MainLoop::main().poster(), request = std::move(request)] {
        // Not allowed (no service answered the request for authorisation): nothing, silently.
        if (!bus->serviceAnswered)
            return;
        GVariant* parameters = g_variant_new("(susssasa{sv}i)", applicationName, 0u, "", request.title.c_str(),
                                             request.body.c_str(), nullptr, nullptr, -1);
        std::string error;
        if (GVariant* answer = bus->call("Notify", parameters, G_VARIANT_TYPE("(u)"), error)) {
            g_variant_unref(answer);
            return;
        }
        poster.post([error] { logLine("Notifications: the desktop did not take a notice (" + error + ")"); });
    });
}

} // namespace veln::linux_platform
