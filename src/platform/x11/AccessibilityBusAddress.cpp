#include "platform/x11/AccessibilityBusAddress.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gio/gio.h>

#include <optional>

namespace veln::x11 {

namespace {

constexpr int kAddressTimeoutMs = 2000;

// The bus the session's launcher runs; nothing when none answers (it is not started for this).
std::optional<std::string> sessionAccessibilityBus()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return std::nullopt;
    std::optional<std::string> address;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                  nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  kAddressTimeoutMs, nullptr, nullptr);
    if (reply) {
        const gchar* value = nullptr;
        g_variant_get(reply, "(&s)", &value);
        if (value && *value)
            address = value;
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return address;
}

bool answers(const std::string& address)
{
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (!bus)
        return false;
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return true;
}

std::optional<std::string> rootAddress(Display* display, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<std::string> address;
    if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 4096, False, XA_STRING, &type, &format,
                           &items, &after, &data)
            == Success
        && type == XA_STRING && format == 8 && items > 0)
        address = std::string(reinterpret_cast<const char*>(data), items);
    if (data)
        XFree(data);
    return address;
}

} // namespace

BusAddressOnRoot publishAccessibilityBusAddress()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return BusAddressOnRoot::unavailable;
    const Atom property = XInternAtom(display, "AT_SPI_BUS", False);
    const auto named = rootAddress(display, property);
    auto result = BusAddressOnRoot::present;
    if (!named || !answers(*named)) {
        const auto session = sessionAccessibilityBus();
        if (session && answers(*session)) {
            XChangeProperty(display, DefaultRootWindow(display), property, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(session->data()), static_cast<int>(session->size()));
            XSync(display, False);
            result = named ? BusAddressOnRoot::replaced : BusAddressOnRoot::written;
        } else {
            result = BusAddressOnRoot::unavailable;
        }
    }
    XCloseDisplay(display);
    return result;
}

} // namespace veln::x11
