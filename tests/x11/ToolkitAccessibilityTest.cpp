// The session's accessibility switch, which some toolkits (Qt) wait for before they show their
// elements: turned on when it is off, left on when it is on.
#include <gtest/gtest.h>

#include "platform/x11/ToolkitAccessibility.h"
#include "x11/HeadlessDesktop.h"

#include <gio/gio.h>

namespace veln::x11 {
namespace {

std::optional<bool> isEnabled(GDBusConnection* bus)
{
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                  "Get", g_variant_new("(ss)", "org.a11y.Status", "IsEnabled"),
                                                  G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (!reply)
        return std::nullopt;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    const bool on = g_variant_get_boolean(value);
    g_variant_unref(value);
    g_variant_unref(reply);
    return on;
}

void setEnabled(GDBusConnection* bus, bool on)
{
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
        g_variant_new("(ssv)", "org.a11y.Status", "IsEnabled", g_variant_new_boolean(on)), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_TRUE(reply);
    g_variant_unref(reply);
}

TEST(ToolkitAccessibilityTest, TheSwitchIsTurnedOnAndStaysOn)
{
    ASSERT_TRUE(test::HeadlessDesktop::shared()) << test::HeadlessDesktop::failure();
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_TRUE(bus);
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "on before" : "off before");
        setEnabled(bus, before);
        ASSERT_EQ(isEnabled(bus), before);
        EXPECT_TRUE(switchOnToolkitAccessibility());
        EXPECT_EQ(isEnabled(bus), true);
    }
    g_object_unref(bus);
}

} // namespace
} // namespace veln::x11
