// Which input source the user's desktop settings say is current, and so whether a veln that starts
// makes its engine IBus's engine again: only where that source is Veln.
#include "platform/ibus/ChosenInputSource.h"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace veln::ibus {
namespace {

using Sources = std::vector<std::pair<std::string, std::string>>;
using Engines = std::vector<std::string>;

InputSourceSettings gnome(Sources sources, Sources mruSources = {}, std::optional<unsigned> current = {})
{
    InputSourceSettings settings;
    settings.gnome = true;
    settings.sources = std::move(sources);
    settings.mruSources = std::move(mruSources);
    settings.current = current;
    return settings;
}

InputSourceSettings ibusPanel(Engines preloadEngines, Engines enginesOrder = {})
{
    InputSourceSettings settings;
    settings.preloadEngines = std::move(preloadEngines);
    settings.enginesOrder = std::move(enginesOrder);
    return settings;
}

TEST(ChosenInputSourceTest, TheUsersCurrentSourceDecides)
{
    const std::pair<std::string, std::string> veln{"ibus", "veln"};
    const std::pair<std::string, std::string> us{"xkb", "us"};
    const std::pair<std::string, std::string> pinyin{"ibus", "libpinyin"};
    InputSourceSettings gnomeWithIBusList = gnome({us});
    gnomeWithIBusList.preloadEngines = {"veln"};
    gnomeWithIBusList.enginesOrder = {"veln"};
    InputSourceSettings panelWithGnomeList = ibusPanel({});
    panelWithGnomeList.sources = {veln};
    struct Case {
        const char* name;
        InputSourceSettings settings;
        std::string engine;
    };
    const Case cases[] = {
        {"GNOME: Veln the only source", gnome({veln}), "veln"},
        {"GNOME: Veln first, never switched", gnome({veln, us}), "veln"},
        {"GNOME: a layout first, never switched", gnome({us, veln}), ""},
        {"GNOME: switched to Veln last", gnome({us, veln}, {veln, us}), "veln"},
        {"GNOME: switched away from Veln", gnome({veln, us}, {us, veln}), ""},
        {"GNOME: another input method is current", gnome({veln, pinyin}, {pinyin, veln}), "libpinyin"},
        {"GNOME: the last used source was removed since", gnome({veln, us}, {pinyin, veln}), "veln"},
        {"GNOME: Veln was removed", gnome({us}, {veln, us}), ""},
        {"GNOME: no sources", gnome({}), ""},
        {"older GNOME: the index picks Veln", gnome({us, veln}, {}, 1u), "veln"},
        {"older GNOME: the index picks the layout", gnome({us, veln}, {}, 0u), ""},
        {"older GNOME: an index past the sources", gnome({veln}, {}, 3u), ""},
        {"GNOME ignores IBus's own list", gnomeWithIBusList, ""},
        {"IBus panel: Veln the only engine", ibusPanel({"veln"}), "veln"},
        {"IBus panel: Veln picked last", ibusPanel({"xkb:us::eng", "veln"}, {"veln", "xkb:us::eng"}), "veln"},
        {"IBus panel: another engine picked last", ibusPanel({"veln", "anthy"}, {"anthy", "veln"}), "anthy"},
        {"IBus panel: the order names a removed engine first", ibusPanel({"veln", "anthy"}, {"hangul", "veln"}),
         "veln"},
        {"IBus panel: no order yet, the first engine", ibusPanel({"xkb:us::eng", "veln"}), "xkb:us::eng"},
        {"IBus panel: an order without the engines list", ibusPanel({}, {"veln"}), ""},
        {"IBus panel ignores GNOME's list", panelWithGnomeList, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chosenEngine(c.settings), c.engine) << c.name;
}

// The engine's thread reads the process's own environment, as GLib does: set for one scope.
class DesktopNamed {
public:
    explicit DesktopNamed(const char* name)
    {
        if (const char* previous = std::getenv("XDG_CURRENT_DESKTOP"))
            m_previous = previous;
        ::setenv("XDG_CURRENT_DESKTOP", name, 1);
    }
    ~DesktopNamed()
    {
        if (m_previous)
            ::setenv("XDG_CURRENT_DESKTOP", m_previous->c_str(), 1);
        else
            ::unsetenv("XDG_CURRENT_DESKTOP");
    }
    DesktopNamed(const DesktopNamed&) = delete;
    DesktopNamed& operator=(const DesktopNamed&) = delete;

private:
    std::optional<std::string> m_previous;
};

bool schemaInstalled(const char* id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
    if (schema)
        g_settings_schema_unref(schema);
    return schema != nullptr;
}

// The desktop's settings as GSettings holds them, read into the decision's values: GNOME's lists of
// (type, id) pairs where the desktop is GNOME, IBus's engine lists elsewhere.
TEST(ChosenInputSourceTest, TheSettingsAreReadFromTheDesktopsSchema)
{
    // The test's settings live in memory, never the machine's.
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    GSettingsBackend* backend = g_settings_backend_get_default();
    const bool inMemory = std::string(G_OBJECT_TYPE_NAME(backend)) == "GMemorySettingsBackend";
    g_object_unref(backend);
    ASSERT_TRUE(inMemory) << "this process opened the machine's settings before the test";
    if (!schemaInstalled("org.gnome.desktop.input-sources") || !schemaInstalled("org.freedesktop.ibus.general"))
        GTEST_SKIP() << "GNOME's or IBus's settings schema is not installed";
    GSettings* gnomeSettings = g_settings_new("org.gnome.desktop.input-sources");
    g_settings_set_value(gnomeSettings, "sources", g_variant_new_parsed("[('xkb', 'us'), ('ibus', 'veln')]"));
    g_settings_set_value(gnomeSettings, "mru-sources", g_variant_new_parsed("[('ibus', 'veln'), ('xkb', 'us')]"));
    GSettings* ibusSettings = g_settings_new("org.freedesktop.ibus.general");
    const gchar* preload[] = {"xkb:us::eng", "anthy", nullptr};
    const gchar* order[] = {"anthy", "xkb:us::eng", nullptr};
    g_settings_set_strv(ibusSettings, "preload-engines", preload);
    g_settings_set_strv(ibusSettings, "engines-order", order);

    {
        DesktopNamed desktop("ubuntu:GNOME");
        const InputSourceSettings read = readInputSourceSettings();
        EXPECT_TRUE(read.gnome);
        EXPECT_EQ(read.sources, (Sources{{"xkb", "us"}, {"ibus", "veln"}}));
        EXPECT_EQ(read.mruSources, (Sources{{"ibus", "veln"}, {"xkb", "us"}}));
        EXPECT_EQ(read.current, std::nullopt) << "this schema keeps the most recent sources";
        EXPECT_EQ(chosenEngine(read), "veln");
    }
    {
        DesktopNamed desktop("XFCE");
        const InputSourceSettings read = readInputSourceSettings();
        EXPECT_FALSE(read.gnome);
        EXPECT_EQ(read.preloadEngines, (Engines{"xkb:us::eng", "anthy"}));
        EXPECT_EQ(read.enginesOrder, (Engines{"anthy", "xkb:us::eng"}));
        EXPECT_EQ(chosenEngine(read), "anthy");
    }
    g_settings_reset(gnomeSettings, "sources");
    g_settings_reset(gnomeSettings, "mru-sources");
    g_settings_reset(ibusSettings, "preload-engines");
    g_settings_reset(ibusSettings, "engines-order");
    g_object_unref(gnomeSettings);
    g_object_unref(ibusSettings);
}

} // namespace
} // namespace veln::ibus
