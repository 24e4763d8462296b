#include "platform/x11/X11StatusBar.h"

#include "platform/Workspace.h"
#include "platform/x11/AtspiAccessibility.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/X11ScreenCapture.h"
#include "platform/x11/X11Workspace.h"
#include "support/TestLoop.h"
#include "x11/HeadlessDesktop.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace veln::x11 {
namespace {

using test::HeadlessDesktop;

// The bar the application's items stay with (the browser's, in the program).
class KeepingStatusBar final : public StatusBar {
public:
    std::shared_ptr<StatusItem> makeStatusItem() override
    {
        items.push_back(std::make_shared<StatusItem>(true));
        return items.back();
    }
    std::optional<Image> systemSymbol(const std::string& name, const std::string& description) const override
    {
        return Image{"symbol:" + name, 16, 16, false, description};
    }
    std::vector<std::shared_ptr<StatusItem>> items;
};

// A tray host's side of the session bus: org.kde.StatusNotifierWatcher, keeping who registered.
class FakeStatusWatcher {
public:
    ~FakeStatusWatcher()
    {
        if (m_objectId)
            g_dbus_connection_unregister_object(m_bus, m_objectId);
        if (m_ownerId)
            g_bus_unown_name(m_ownerId);
        if (m_bus)
            g_object_unref(m_bus);
    }

    void start()
    {
        static const char* xml =
            "<node><interface name='org.kde.StatusNotifierWatcher'>"
            "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
            "<method name='RegisterStatusNotifierHost'><arg type='s' direction='in'/></method>"
            "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
            "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
            "<property name='ProtocolVersion' type='i' access='read'/>"
            "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
            "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
            "<signal name='StatusNotifierHostRegistered'/>"
            "</interface></node>";
        m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_TRUE(m_bus);
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        ASSERT_TRUE(info);
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
               GDBusMethodInvocation* invocation, gpointer self) {
                const gchar* service = nullptr;
                g_variant_get(parameters, "(&s)", &service);
                if (std::string(method) == "RegisterStatusNotifierItem")
                    static_cast<FakeStatusWatcher*>(self)->registered.emplace_back(sender, service);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
               gpointer self) -> GVariant* {
                const std::string name = property;
                if (name == "IsStatusNotifierHostRegistered")
                    return g_variant_new_boolean(TRUE);
                if (name == "ProtocolVersion")
                    return g_variant_new_int32(0);
                GVariantBuilder items;
                g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
                for (const auto& [sender, service] : static_cast<FakeStatusWatcher*>(self)->registered)
                    g_variant_builder_add(&items, "s", (sender + service).c_str());
                return g_variant_builder_end(&items);
            },
            nullptr,
            {}};
        m_objectId = g_dbus_connection_register_object(m_bus, "/StatusNotifierWatcher", info->interfaces[0], &vtable, this,
                                                       nullptr, nullptr);
        g_dbus_node_info_unref(info);
        m_ownerId = g_bus_own_name_on_connection(
            m_bus, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection*, const gchar*, gpointer self) { static_cast<FakeStatusWatcher*>(self)->owned = true; },
            nullptr, this, nullptr);
    }

    bool owned = false;
    std::vector<std::pair<std::string, std::string>> registered; // sender, service
private:
    GDBusConnection* m_bus = nullptr;
    guint m_ownerId = 0;
    guint m_objectId = 0;
};

// One menu entry as the exported menu shows it.
struct ShownEntry {
    std::string label;
    bool enabled = true;
    bool separator = false;
    // The key equivalent as the tray shows it, e.g. "Control+q".
    std::string shortcut;
    std::int32_t id = 0;
    bool operator==(const ShownEntry& o) const
    {
        return label == o.label && enabled == o.enabled && separator == o.separator && shortcut == o.shortcut;
    }
};

std::ostream& operator<<(std::ostream& out, const ShownEntry& e)
{
    return out << (e.separator ? std::string("---") : e.label + (e.enabled ? "" : " (disabled)"))
               << (e.shortcut.empty() ? "" : " [" + e.shortcut + "]");
}

class X11StatusBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = HeadlessDesktop::shared();
        ASSERT_NE(session, nullptr) << HeadlessDesktop::failure();
        ax = AtspiAccessibility::connect();
        ASSERT_TRUE(ax) << "the accessibility bus does not answer";
        bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        ASSERT_TRUE(bus);
    }
    void TearDown() override
    {
        if (bus)
            g_object_unref(bus);
    }

    // A call to this process's own exported objects goes through the bus and back, so it is
    // answered only while the main loop runs: never a blocking call here.
    GVariant* call(const std::string& destination, const std::string& path, const char* interface, const char* method,
                   GVariant* parameters)
    {
        struct Reply {
            bool done = false;
            GVariant* value = nullptr;
        };
        auto reply = std::make_shared<Reply>();
        g_dbus_connection_call(
            bus, destination.c_str(), path.c_str(), interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
            nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                std::unique_ptr<std::shared_ptr<Reply>> r(static_cast<std::shared_ptr<Reply>*>(data));
                (*r)->value = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
                (*r)->done = true;
            },
            new std::shared_ptr<Reply>(reply));
        EXPECT_TRUE(loop.loop.runUntil([&] { return reply->done; }, Millis(6000))) << method << " got no answer";
        return reply->value;
    }

    // The top level of the exported menu.
    std::vector<ShownEntry> shownMenu(const std::string& sender, const std::string& menuPath)
    {
        std::vector<ShownEntry> entries;
        const gchar* none[] = {nullptr};
        GVariant* reply = call(sender, menuPath, "com.canonical.dbusmenu", "GetLayout", g_variant_new("(ii^as)", 0, 1, none));
        if (!reply)
            return entries;
        GVariant* layout = g_variant_get_child_value(reply, 1);
        GVariant* children = g_variant_get_child_value(layout, 2);
        for (gsize i = 0; i < g_variant_n_children(children); ++i) {
            GVariant* boxed = g_variant_get_child_value(children, i);
            GVariant* child = g_variant_get_variant(boxed);
            ShownEntry entry;
            GVariant* properties = nullptr;
            g_variant_get(child, "(i@a{sv}@av)", &entry.id, &properties, nullptr);
            const gchar* text = nullptr;
            if (g_variant_lookup(properties, "label", "&s", &text))
                entry.label = text;
            gboolean enabled = TRUE;
            if (g_variant_lookup(properties, "enabled", "b", &enabled))
                entry.enabled = enabled;
            const gchar* type = nullptr;
            entry.separator = g_variant_lookup(properties, "type", "&s", &type) && std::string(type) == "separator";
            if (entry.separator)
                entry.enabled = true;
            if (GVariant* keys = g_variant_lookup_value(properties, "shortcut", G_VARIANT_TYPE("aas"))) {
                GVariant* first = g_variant_n_children(keys) ? g_variant_get_child_value(keys, 0) : nullptr;
                for (gsize k = 0; first && k < g_variant_n_children(first); ++k) {
                    GVariant* part = g_variant_get_child_value(first, k);
                    entry.shortcut += (k ? "+" : "") + std::string(g_variant_get_string(part, nullptr));
                    g_variant_unref(part);
                }
                if (first)
                    g_variant_unref(first);
                g_variant_unref(keys);
            }
            g_variant_unref(properties);
            g_variant_unref(child);
            g_variant_unref(boxed);
            entries.push_back(entry);
        }
        g_variant_unref(children);
        g_variant_unref(layout);
        g_variant_unref(reply);
        return entries;
    }

    std::string itemProperty(const std::string& sender, const std::string& path, const char* name)
    {
        GVariant* reply = call(sender, path, "org.freedesktop.DBus.Properties", "Get",
                               g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
        if (!reply)
            return {};
        GVariant* boxed = nullptr;
        g_variant_get(reply, "(v)", &boxed);
        std::string value = g_variant_is_of_type(boxed, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(boxed, G_VARIANT_TYPE_OBJECT_PATH)
                                ? g_variant_get_string(boxed, nullptr)
                                : "";
        g_variant_unref(boxed);
        g_variant_unref(reply);
        return value;
    }

    // The application's menu, as the shell builds it.
    Menu appMenu(const std::string& toggleTitle)
    {
        Menu menu;
        menu.push_back(MenuItem{MenuItem::Kind::item, "\u2728 3 words saved today", {}, false, [this] { ++disabledRan; }});
        menu.push_back(MenuItem::separator());
        menu.push_back(MenuItem{MenuItem::Kind::item, toggleTitle, {}, true, [this, toggleTitle] {
                                    ran.push_back(toggleTitle);
                                    ranOnMain = ranOnMain && std::this_thread::get_id() == mainThread;
                                }});
        menu.push_back(MenuItem{MenuItem::Kind::item, "Open Veln\u2026", ",", true, [this] { ran.push_back("open"); }});
        menu.push_back(MenuItem::separator());
        menu.push_back(MenuItem{MenuItem::Kind::item, "Quit Veln", "q", true, [this] { ran.push_back("quit"); }});
        return menu;
    }

    test::TestLoop loop;
    HeadlessDesktop* session = nullptr;
    std::shared_ptr<AtspiAccessibility> ax;
    GDBusConnection* bus = nullptr;
    std::vector<std::string> ran;
    int disabledRan = 0;
    bool ranOnMain = true;
    std::thread::id mainThread = std::this_thread::get_id();
};

TEST_F(X11StatusBarTest, TheTrayHostSeesTheItemWithTheAppsMenuAndChoosingRunsItsAction)
{
    FakeStatusWatcher watcher;
    watcher.start();
    ASSERT_TRUE(loop.loop.runUntil([&] { return watcher.owned; }, Millis(5000)));
    EXPECT_TRUE(X11StatusBar::hasTrayHost());

    auto inner = std::make_shared<KeepingStatusBar>();
    auto bar = X11StatusBar::create(inner, ax);
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->shownInSessionTray()) << "the windows say the tray is where the item is";
    auto item = bar->makeStatusItem();
    ASSERT_EQ(inner->items.size(), 1u) << "the item stays with the wrapped bar, where the browser shows it";
    EXPECT_EQ(inner->items[0], item);
    item->setAutosaveName("TarnoMenuBarItem");
    item->setVisible(true);
    item->button()->toolTip = "Veln \u2014 predictive typing";
    item->button()->image = bar->systemSymbol("pencil", "Veln enabled");
    item->setMenu(appMenu("Disable Veln"));

    ASSERT_TRUE(loop.loop.runUntil([&] { return !watcher.registered.empty(); }, Millis(5000)))
        << "the item never registered with the watcher";
    const auto [sender, service] = watcher.registered.front();
    // The service is either a bus name or the item's object path on the sender.
    const std::string itemPath = service.front() == '/' ? service : "/StatusNotifierItem";
    EXPECT_EQ(itemProperty(sender, itemPath, "Status"), "Active");
    EXPECT_EQ(itemProperty(sender, itemPath, "IconName"), "document-edit-symbolic");
    EXPECT_EQ(itemProperty(sender, itemPath, "Title"), "Veln \u2014 predictive typing");
    const std::string menuPath = itemProperty(sender, itemPath, "Menu");
    ASSERT_FALSE(menuPath.empty());

    const std::vector<ShownEntry> expected = {
        {"\u2728 3 words saved today", false, false, ""},
        {"", true, true, ""},
        {"Disable Veln", true, false, ""},
        {"Open Veln\u2026", true, false, "Control+comma"},
        {"", true, true, ""},
        {"Quit Veln", true, false, "Control+q"},
    };
    std::vector<ShownEntry> shown;
    ASSERT_TRUE(loop.loop.runUntil([&] { return (shown = shownMenu(sender, menuPath)) == expected; }, Millis(5000)))
        << ::testing::PrintToString(shown);

    // Choosing an item in the tray runs its action on the main loop; a disabled one runs nothing.
    auto click = [&](const ShownEntry& entry) {
        GVariant* reply = call(sender, menuPath, "com.canonical.dbusmenu", "Event",
                               g_variant_new("(isvu)", entry.id, "clicked", g_variant_new_int32(0), 0u));
        if (reply)
            g_variant_unref(reply);
    };
    click(shown[0]);
    click(shown[2]);
    ASSERT_TRUE(loop.loop.runUntil([&] { return !ran.empty(); }, Millis(5000)));
    loop.loop.runPending();
    EXPECT_EQ(ran, std::vector<std::string>{"Disable Veln"});
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(disabledRan, 0);

    // A new menu from the application replaces the exported one; the icon follows the button.
    item->button()->image = bar->systemSymbol("pencil.slash", "Veln disabled");
    item->setMenu(appMenu("Enable Veln"));
    ASSERT_TRUE(loop.loop.runUntil([&] {
        shown = shownMenu(sender, menuPath);
        return shown.size() == expected.size() && shown[2].label == "Enable Veln";
    }, Millis(5000))) << ::testing::PrintToString(shown);
    EXPECT_EQ(itemProperty(sender, itemPath, "IconName"), "action-unavailable-symbolic");
    // From now on a choice in the tray runs through whoever shows the windows, also in the menu
    // published before; the runner runs the action.
    std::vector<std::string> through;
    bar->runActionsThrough([&](const std::function<void()>& action) {
        through.push_back("tray");
        action();
    });
    click(shown[5]);
    ASSERT_TRUE(loop.loop.runUntil([&] { return ran.size() == 2; }, Millis(5000)));
    EXPECT_EQ(ran.back(), "quit");
    EXPECT_EQ(through, std::vector<std::string>{"tray"});
    // The same item chosen in the browser's menu bar does not come from the tray.
    for (const auto& entry : item->menu())
        if (entry.title == "Quit Veln")
            entry.action();
    EXPECT_EQ(ran.size(), 3u);
    EXPECT_EQ(through.size(), 1u);
}

TEST_F(X11StatusBarTest, WithoutATrayHostTheMenuStaysReachableThroughTheWrappedBar)
{
    EXPECT_FALSE(X11StatusBar::hasTrayHost());
    auto inner = std::make_shared<KeepingStatusBar>();
    auto bar = X11StatusBar::create(inner, ax);
    ASSERT_TRUE(bar);
    auto item = bar->makeStatusItem();
    item->setVisible(true);
    item->setMenu(appMenu("Disable Veln"));
    loop.loop.runPending();
    // The toolkit that draws the tray's menu keeps this process off the accessibility bus (it
    // would wait on itself there), and only this process: what it starts keeps its own.
    EXPECT_EQ(std::getenv("NO_AT_BRIDGE"), nullptr);
    EXPECT_EQ(ax->copyAttribute(ax->application(::getpid()), "AXRole").error, AXError::invalidUIElement);

    // What the browser's menu does: choose on the wrapped bar's item.
    ASSERT_EQ(inner->items.size(), 1u);
    EXPECT_EQ(inner->items[0]->menu().size(), 6u);
    EXPECT_TRUE(inner->items[0]->choose("Disable Veln"));
    EXPECT_FALSE(inner->items[0]->choose("\u2728 3 words saved today"));
    EXPECT_EQ(ran, std::vector<std::string>{"Disable Veln"});
    // The next menu reaches the wrapped bar's item too.
    item->setMenu(appMenu("Enable Veln"));
    EXPECT_TRUE(inner->items[0]->choose("Enable Veln"));
    EXPECT_EQ(ran.back(), "Enable Veln");

    // The windows say where the item is as the tray host comes and goes.
    EXPECT_FALSE(bar->shownInSessionTray());
    {
        FakeStatusWatcher watcher;
        watcher.start();
        EXPECT_TRUE(loop.loop.runUntil([&] { return bar->shownInSessionTray(); }, Millis(5000)))
            << "a tray host that came later";
    }
    EXPECT_TRUE(loop.loop.runUntil([&] { return !bar->shownInSessionTray(); }, Millis(5000)))
        << "the tray host went";
}

TEST_F(X11StatusBarTest, WithoutATrayOfAnyKindNoSystemTrayIconIsBuilt)
{
    EXPECT_FALSE(X11StatusBar::hasTrayHost());
    auto inner = std::make_shared<KeepingStatusBar>();
    auto bar = X11StatusBar::create(inner, ax);
    ASSERT_TRUE(bar);
    auto trayIcons = [] {
        int count = 0;
        GList* windows = gtk_window_list_toplevels();
        for (GList* w = windows; w; w = w->next)
            count += std::string(G_OBJECT_TYPE_NAME(w->data)) == "GtkTrayIcon" ? 1 : 0;
        g_list_free(windows);
        return count;
    };
    const int before = trayIcons();
    auto item = bar->makeStatusItem();
    item->setVisible(true);
    item->setMenu(appMenu("Disable Veln"));
    // The indicator asks the bus for a tray host and falls back a moment after the answer.
    loop.loop.runUntil([] { return false; }, Millis(1000));
    EXPECT_EQ(trayIcons(), before);
}

TEST_F(X11StatusBarTest, TheRealDesktopPublishesTheItemsOfTheBarItHadAndTakesTheWorkspaceAndScreenCapture)
{
    Platform platform;
    auto inner = std::make_shared<KeepingStatusBar>();
    platform.statusBar = inner;
    ASSERT_TRUE(addDesktopFacilities(platform));

    ASSERT_TRUE(std::dynamic_pointer_cast<X11StatusBar>(platform.statusBar));
    auto item = platform.statusBar->makeStatusItem();
    ASSERT_EQ(inner->items.size(), 1u);
    EXPECT_EQ(inner->items[0], item);
    EXPECT_EQ(platform.statusBar->systemSymbol("pencil", "Veln enabled"), inner->systemSymbol("pencil", "Veln enabled"));

    ASSERT_TRUE(std::dynamic_pointer_cast<X11Workspace>(platform.workspace));
    EXPECT_EQ(platform.workspace->frontmostApplication().value_or(RunningApplication{}).pid, session->editorPid());
    // Screen context reads the session's windows, not the simulated ones.
    EXPECT_TRUE(std::dynamic_pointer_cast<X11ScreenCapture>(platform.screenCapture));
}

} // namespace
} // namespace veln::x11
