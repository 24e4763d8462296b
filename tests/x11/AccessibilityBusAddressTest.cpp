// The accessibility bus's address on the root window: written where none is named, a bus that is
// gone replaced by the session's, a bus that answers left alone.
#include <gtest/gtest.h>

#include "platform/x11/AccessibilityBusAddress.h"
#include "x11/HeadlessDesktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gio/gio.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace veln::x11 {
namespace {

std::string sessionAccessibilityBus()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return {};
    std::string address;
    if (GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress",
                                                      nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000,
                                                      nullptr, nullptr)) {
        const gchar* value = nullptr;
        g_variant_get(reply, "(&s)", &value);
        address = value ? value : "";
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return address;
}

// The root window's AT_SPI_BUS on the session's display, read and written on a connection of
// the test's own.
class RootProperty {
public:
    RootProperty() : m_display(XOpenDisplay(nullptr)) {}
    ~RootProperty()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    RootProperty(const RootProperty&) = delete;
    RootProperty& operator=(const RootProperty&) = delete;

    bool open() const { return m_display != nullptr; }

    std::optional<std::string> get()
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        std::optional<std::string> value;
        if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), atom(), 0, 4096, False, AnyPropertyType, &type,
                               &format, &items, &after, &data)
                == Success
            && type != None)
            value = std::string(reinterpret_cast<const char*>(data), items);
        if (data)
            XFree(data);
        return value;
    }

    void set(const std::optional<std::string>& value)
    {
        if (value)
            XChangeProperty(m_display, DefaultRootWindow(m_display), atom(), XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(value->data()), static_cast<int>(value->size()));
        else
            XDeleteProperty(m_display, DefaultRootWindow(m_display), atom());
        XSync(m_display, False);
    }

private:
    Atom atom() { return XInternAtom(m_display, "AT_SPI_BUS", False); }
    Display* m_display;
};

TEST(AccessibilityBusAddressTest, TheRootWindowNamesABusThatAnswers)
{
    auto* session = test::HeadlessDesktop::shared();
    ASSERT_TRUE(session) << test::HeadlessDesktop::failure();
    const std::string accessibilityBus = sessionAccessibilityBus();
    ASSERT_FALSE(accessibilityBus.empty());
    // The session bus answers too, though it is not the accessibility bus.
    const std::string otherLiveBus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string goneBus = "unix:path=" + session->folder() + "/no-such-bus,guid=0123456789abcdef0123456789abcdef";

    RootProperty root;
    ASSERT_TRUE(root.open());
    const auto original = root.get();

    struct Case {
        const char* name;
        std::optional<std::string> before;
        BusAddressOnRoot result;
        std::string after;
    };
    const Case cases[] = {
        {"none named", std::nullopt, BusAddressOnRoot::written, accessibilityBus},
        {"the session's named", accessibilityBus, BusAddressOnRoot::present, accessibilityBus},
        {"another live bus named", otherLiveBus, BusAddressOnRoot::present, otherLiveBus},
        {"a bus that is gone named", goneBus, BusAddressOnRoot::replaced, accessibilityBus},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        root.set(c.before);
        EXPECT_EQ(publishAccessibilityBusAddress(), c.result);
        EXPECT_EQ(root.get(), c.after);
    }
    root.set(original);
}

} // namespace
} // namespace veln::x11
