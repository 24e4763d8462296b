#include "platform/x11/ToolkitAccessibility.h"

#include <gio/gio.h>

namespace veln::x11 {

namespace {

constexpr int kTimeoutMs = 2000;

// The property's value; nothing when it cannot be read.
GVariant* readIsEnabled(GDBusConnection* bus)
{
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                  "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs,
                                                  nullptr, nullptr);
    if (!reply)
        return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
}

} // namespace

bool switchOnToolkitAccessibility()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    bool on = false;
    if (GVariant* value = readIsEnabled(bus)) {
        on = g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(value);
        g_variant_unref(value);
        if (!on) {
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(TRUE)), nullptr,
                G_DBUS_CALL_FLAGS_NO_AUTO_START, kTimeoutMs, nullptr, nullptr);
            on = reply != nullptr;
            if (reply)
                g_variant_unref(reply);
        }
    }
    g_object_unref(bus);
    return on;
}

} // namespace veln::x11
