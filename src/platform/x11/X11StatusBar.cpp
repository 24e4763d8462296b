#include "platform/x11/X11StatusBar.h"

#include "base/DebugLog.h"
#include "base/MainLoop.h"
#include "platform/Accessibility.h"

#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace veln::x11 {

namespace {

// A tray shows icons of the session's theme by name, or files by path.
std::string statusIconName(const StatusButton* button)
{
    const Image* image = button && button->image ? &*button->image : nullptr;
    if (image && image->source == "symbol:pencil")
        return "document-edit-symbolic";
    if (image && image->source == "symbol:pencil.slash")
        return "action-unavailable-symbolic";
    std::error_code ec;
    if (image && !image->source.empty() && image->source.front() == '/' && std::filesystem::is_regular_file(image->source, ec))
        return image->source;
    // No image: the title ("✎" or "✕") says it, and the icon only marks the item.
    const bool disabled = button && (button->appearsDisabled || button->title == "\u2715");
    return disabled ? "action-unavailable-symbolic" : "document-edit-symbolic";
}

void statusRunAction(GtkMenuItem*, gpointer data)
{
    // The menu goes on being the tray's while the action runs, and the action may set a new one:
    // it runs on a later turn of the main loop.
    auto action = *static_cast<std::function<void()>*>(data);
    MainLoop::main().post([action = std::move(action)] { action(); });
}

void statusDeleteAction(gpointer data, GClosure*)
{
    delete static_cast<std::function<void()>*>(data);
}

// The key equivalents' group, kept for the life of the process: a menu the exported menu's
// server still holds outlives its indicator, and it disconnects from the group when it goes.
GtkAccelGroup* statusKeys()
{
    static GtkAccelGroup* keys = gtk_accel_group_new();
    return keys;
}

// Key equivalents go with the Command key, which is Control here; the tray shows them.
GtkWidget* statusMenuOf(const Menu& menu, GtkAccelGroup* keys, const std::shared_ptr<X11StatusBar::ActionRunner>& runner)
{
    GtkWidget* shell = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(shell), keys);
    for (const MenuItem& item : menu) {
        GtkWidget* widget = nullptr;
        if (item.kind == MenuItem::Kind::separator) {
            widget = gtk_separator_menu_item_new();
        } else {
            widget = gtk_menu_item_new_with_label(item.title.c_str());
            gtk_widget_set_sensitive(widget, item.enabled);
            if (const guint key = item.keyEquivalent.empty() ? 0 : gdk_unicode_to_keyval(static_cast<unsigned char>(item.keyEquivalent[0]));
                key && item.keyEquivalent.size() == 1)
                gtk_widget_add_accelerator(widget, "activate", keys, key, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE);
            // A disabled item has nothing to run, whatever a tray host sends it.
            if (item.enabled && item.action) {
                auto chosen = [runner, action = item.action] {
                    if (*runner)
                        (*runner)(action);
                    else
                        action();
                };
                g_signal_connect_data(widget, "activate", reinterpret_cast<GCallback>(&statusRunAction),
                                      new std::function<void()>(std::move(chosen)), &statusDeleteAction, GConnectFlags(0));
            }
        }
        gtk_widget_show(widget);
        gtk_menu_shell_append(GTK_MENU_SHELL(shell), widget);
    }
    return shell;
}

// Whether a system tray of the older protocol (XEmbed) runs on the screen.
bool statusSystemTrayRuns()
{
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display))
        return false;
    Display* x = gdk_x11_display_get_xdisplay(display);
    const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x));
    return XGetSelectionOwner(x, XInternAtom(x, name.c_str(), False)) != 0;
}

GtkStatusIcon* (*statusToolkitFallback)(AppIndicator*) = nullptr;

// Where no tray host answers, the indicator falls back to a system-tray icon. Without a system tray
// either, that icon would show nowhere, and building it (the icon theme, the tray window) would
// take the main loop for a while at a moment nobody chooses, between two keys: it is not built.
GtkStatusIcon* statusFallback(AppIndicator* indicator)
{
    if (!statusToolkitFallback || !statusSystemTrayRuns())
        return nullptr;
    return statusToolkitFallback(indicator);
}

} // namespace

// One StatusNotifierItem for one of the application's items, made at its first menu.
class X11StatusBar::Indicator {
public:
    Indicator(const std::shared_ptr<StatusItem>& item, std::shared_ptr<ActionRunner> runner)
        : m_item(item), m_runner(std::move(runner))
    {
        m_subscription = item->onMenuSet([this] { refresh(); });
    }
    ~Indicator()
    {
        if (m_indicator)
            g_object_unref(m_indicator);
    }
    Indicator(const Indicator&) = delete;
    Indicator& operator=(const Indicator&) = delete;

private:
    void refresh()
    {
        auto item = m_item.lock();
        if (!item)
            return;
        const StatusButton* button = item->button();
        const std::string icon = statusIconName(button);
        if (!m_indicator) {
            // The autosave name is the item's lasting identity, as the tray remembers it.
            const std::string id = item->autosaveName().empty() ? "veln" : item->autosaveName();
            m_indicator = app_indicator_new(id.c_str(), icon.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
        }
        const std::string description = button && button->image ? button->image->accessibilityDescription : "";
        app_indicator_set_icon_full(m_indicator, icon.c_str(), description.c_str());
        const std::string title = button && !button->toolTip.empty() ? button->toolTip : "Veln";
        app_indicator_set_title(m_indicator, title.c_str());
        const std::string label = button ? button->title : "";
        app_indicator_set_label(m_indicator, label.c_str(), "");
        app_indicator_set_menu(m_indicator, GTK_MENU(statusMenuOf(item->menu(), statusKeys(), m_runner)));
        app_indicator_set_status(m_indicator, item->isVisible() ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    }

    std::weak_ptr<StatusItem> m_item;
    std::shared_ptr<ActionRunner> m_runner;
    AppIndicator* m_indicator = nullptr;
    Subscription m_subscription;
};

std::shared_ptr<X11StatusBar> X11StatusBar::create(std::shared_ptr<StatusBar> bar, std::shared_ptr<Accessibility> accessibility)
{
    if (!bar)
        return nullptr;
    // This process reads other applications on the accessibility bus and answers nobody there: as
    // one of its applications it would wait on its own main thread for its own answers.
    // Only for this process: the programs it starts (xdg-open and what that opens) keep theirs.
    const char* before = g_getenv("NO_AT_BRIDGE");
    const std::optional<std::string> previous = before ? std::optional<std::string>(before) : std::nullopt;
    g_setenv("NO_AT_BRIDGE", "1", TRUE);
    const bool initialised = gtk_init_check(nullptr, nullptr);
    if (previous)
        g_setenv("NO_AT_BRIDGE", previous->c_str(), TRUE);
    else
        g_unsetenv("NO_AT_BRIDGE");
    if (!initialised) {
        logLine("Status item: the toolkit cannot open the display");
        return nullptr;
    }
    static std::once_flag fallbackReplaced;
    std::call_once(fallbackReplaced, [] {
        // The class stays referenced for the life of the process.
        auto* indicatorClass = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE));
        statusToolkitFallback = indicatorClass->fallback;
        indicatorClass->fallback = &statusFallback;
    });
    return std::shared_ptr<X11StatusBar>(new X11StatusBar(std::move(bar), std::move(accessibility)));
}

X11StatusBar::X11StatusBar(std::shared_ptr<StatusBar> bar, std::shared_ptr<Accessibility> accessibility)
    : m_bar(std::move(bar)), m_accessibility(std::move(accessibility)), m_trayHost(hasTrayHost())
{
    // Asked once here, then followed: a window that asks on every drawing waits on no bus.
    m_trayWatch = g_bus_watch_name(
        G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_WATCHER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, gpointer self) { static_cast<X11StatusBar*>(self)->m_trayHost = true; },
        [](GDBusConnection*, const gchar*, gpointer self) { static_cast<X11StatusBar*>(self)->m_trayHost = false; }, this,
        nullptr);
}

X11StatusBar::~X11StatusBar()
{
    // Neither handler runs after this.
    if (m_trayWatch)
        g_bus_unwatch_name(m_trayWatch);
}

bool X11StatusBar::shownInSessionTray() const
{
    return m_trayHost || statusSystemTrayRuns();
}

std::shared_ptr<StatusItem> X11StatusBar::makeStatusItem()
{
    auto item = m_bar->makeStatusItem();
    if (item)
        m_indicators.push_back(std::make_unique<Indicator>(item, m_runner));
    return item;
}

std::optional<Image> X11StatusBar::systemSymbol(const std::string& name, const std::string& accessibilityDescription) const
{
    return m_bar->systemSymbol(name, accessibilityDescription);
}

void X11StatusBar::runActionsThrough(ActionRunner runner)
{
    *m_runner = std::move(runner);
}

bool X11StatusBar::hasTrayHost()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    bool has = false;
    if (GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
            g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
            nullptr, nullptr)) {
        gboolean owned = FALSE;
        g_variant_get(reply, "(b)", &owned);
        has = owned;
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return has;
}

} // namespace veln::x11
