// Where the engine is the only way to the applications' keys (a Wayland session), the keys' access is
// whether "Veln" is the user's current input source, as the daemon announces it: a veln started where
// the user's settings choose Veln has it at once, switching to another source and back takes it away
// and brings it back, and a daemon that goes takes it too. Where a tap of the desktop's own sees the
// keys (X11), the access stays the tap's.
#include "ibus/IBusSession.h"
#include "platform/ibus/IBusEventSystem.h"
#include "platform/ibus/IBusInputMethod.h"
#include "platform/sim/SimEventSystem.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace veln::ibus {
namespace {

// The engine's thread hears the daemon; this one waits for what it heard.
bool eventually(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

bool schemaInstalled(const char* id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
    if (schema)
        g_settings_schema_unref(schema);
    return schema != nullptr;
}

// The user chose Veln in IBus's own panel (its settings live in this process's memory), on a desktop
// other than GNOME; put back as it was at the end.
class VelnChosenInIBusPanel {
public:
    VelnChosenInIBusPanel()
    {
        if (const char* desktop = std::getenv("XDG_CURRENT_DESKTOP"))
            m_desktop = desktop;
        ::setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
        m_settings = g_settings_new("org.freedesktop.ibus.general");
        const gchar* preload[] = {"xkb:us::eng", "veln", nullptr};
        const gchar* order[] = {"veln", "xkb:us::eng", nullptr};
        g_settings_set_strv(m_settings, "preload-engines", preload);
        g_settings_set_strv(m_settings, "engines-order", order);
    }
    ~VelnChosenInIBusPanel()
    {
        g_settings_reset(m_settings, "preload-engines");
        g_settings_reset(m_settings, "engines-order");
        g_object_unref(m_settings);
        if (m_desktop)
            ::setenv("XDG_CURRENT_DESKTOP", m_desktop->c_str(), 1);
        else
            ::unsetenv("XDG_CURRENT_DESKTOP");
    }
    VelnChosenInIBusPanel(const VelnChosenInIBusPanel&) = delete;
    VelnChosenInIBusPanel& operator=(const VelnChosenInIBusPanel&) = delete;

private:
    GSettings* m_settings = nullptr;
    std::optional<std::string> m_desktop;
};

TEST(InputSourceChoiceTest, TheKeysAccessIsWhetherVelnIsTheCurrentInputSource)
{
    // The machine's own engines: IBus's keyboard layouts are the other input sources.
    auto session = std::make_unique<test::IBusSession>(true);
    ASSERT_TRUE(session->running()) << session->failure();
    if (!schemaInstalled("org.freedesktop.ibus.general"))
        GTEST_SKIP() << "IBus's settings schema is not installed";

    const VelnChosenInIBusPanel chosen;
    std::shared_ptr<IBusInputMethod> method = IBusInputMethod::connect();
    ASSERT_TRUE(method) << "the engine could not register on the bus";
    auto tap = sim::SimEventSystem::create([](const KeyEvent&) {});
    IBusEventSystem wayland(tap, method, {}, true);
    IBusEventSystem x11(tap, method, {}, false);

    EXPECT_TRUE(eventually([&] { return wayland.listenAccessGranted(); }))
        << "the engine that made itself the daemon's engine again has the keys";

    ASSERT_TRUE(session->setGlobalEngine("xkb:us::eng"));
    EXPECT_TRUE(eventually([&] { return !wayland.listenAccessGranted(); })) << "another source has the keys";
    EXPECT_FALSE(wayland.requestListenAccess()) << "only the user switches sources";
    EXPECT_TRUE(x11.listenAccessGranted()) << "a tap that sees every key keeps its own access";

    ASSERT_TRUE(session->setGlobalEngine("veln"));
    EXPECT_TRUE(eventually([&] { return wayland.listenAccessGranted(); })) << "switched back to Veln";

    session.reset();
    EXPECT_TRUE(eventually([&] { return !wayland.listenAccessGranted(); })) << "no daemon, no keys";
}

} // namespace
} // namespace veln::ibus
