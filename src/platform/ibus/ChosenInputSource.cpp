#include "platform/ibus/ChosenInputSource.h"

#include <gio/gio.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace veln::ibus {

namespace {

using SourceList = std::vector<std::pair<std::string, std::string>>;

bool contains(const auto& list, const auto& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::string engineOf(const std::pair<std::string, std::string>& source)
{
    return source.first == "ibus" ? source.second : std::string();
}

// The session's desktop names GNOME among its names ("ubuntu:GNOME", "GNOME-Classic:GNOME"). Read
// from the process's own environment on the engine's thread, as GLib reads its settings variables.
bool desktopIsGnome()
{
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string_view all = desktops ? desktops : "";
    for (std::size_t start = 0; start <= all.size();) {
        const std::size_t end = std::min(all.find(':', start), all.size());
        if (all.substr(start, end - start) == "GNOME")
            return true;
        start = end + 1;
    }
    return false;
}

struct SettingsDeleter {
    void operator()(GSettings* settings) const { g_object_unref(settings); }
};

// Null when the schema is not installed: GSettings aborts the process for a schema it cannot find.
std::unique_ptr<GSettings, SettingsDeleter> openSchema(const char* id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
    if (!schema)
        return nullptr;
    GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
    g_settings_schema_unref(schema);
    return std::unique_ptr<GSettings, SettingsDeleter>(settings);
}

SourceList readSources(GSettings* settings, const char* key)
{
    SourceList list;
    GVariant* value = g_settings_get_value(settings, key);
    if (g_variant_is_of_type(value, G_VARIANT_TYPE("a(ss)"))) {
        GVariantIter iter;
        g_variant_iter_init(&iter, value);
        const gchar* type = nullptr;
        const gchar* id = nullptr;
        while (g_variant_iter_next(&iter, "(&s&s)", &type, &id))
            list.emplace_back(type, id);
    }
    g_variant_unref(value);
    return list;
}

std::vector<std::string> readStrings(GSettings* settings, const char* key)
{
    std::vector<std::string> list;
    gchar** values = g_settings_get_strv(settings, key);
    for (gchar** value = values; value && *value; ++value)
        list.emplace_back(*value);
    g_strfreev(values);
    return list;
}

bool hasKey(GSettings* settings, const char* key)
{
    GSettingsSchema* schema = nullptr;
    g_object_get(settings, "settings-schema", &schema, nullptr);
    const bool has = schema && g_settings_schema_has_key(schema, key);
    if (schema)
        g_settings_schema_unref(schema);
    return has;
}

} // namespace

std::string chosenEngine(const InputSourceSettings& settings)
{
    if (settings.gnome) {
        // The shell's current source is the most recently used one still among the sources, or the
        // first source; an older shell kept an index instead.
        if (settings.current)
            return *settings.current < settings.sources.size() ? engineOf(settings.sources[*settings.current])
                                                               : std::string();
        for (const auto& source : settings.mruSources)
            if (contains(settings.sources, source))
                return engineOf(source);
        return settings.sources.empty() ? std::string() : engineOf(settings.sources.front());
    }
    // IBus's panel puts each engine the user picks first in its order, and starts with the first
    // engine of that order that the user still has.
    for (const auto& engine : settings.enginesOrder)
        if (contains(settings.preloadEngines, engine))
            return engine;
    return settings.preloadEngines.empty() ? std::string() : settings.preloadEngines.front();
}

InputSourceSettings readInputSourceSettings()
{
    InputSourceSettings settings;
    settings.gnome = desktopIsGnome();
    if (settings.gnome) {
        if (auto gnome = openSchema("org.gnome.desktop.input-sources")) {
            if (hasKey(gnome.get(), "sources"))
                settings.sources = readSources(gnome.get(), "sources");
            if (hasKey(gnome.get(), "mru-sources"))
                settings.mruSources = readSources(gnome.get(), "mru-sources");
            else if (hasKey(gnome.get(), "current"))
                settings.current = g_settings_get_uint(gnome.get(), "current");
        }
        return settings;
    }
    if (auto ibus = openSchema("org.freedesktop.ibus.general")) {
        if (hasKey(ibus.get(), "preload-engines"))
            settings.preloadEngines = readStrings(ibus.get(), "preload-engines");
        if (hasKey(ibus.get(), "engines-order"))
            settings.enginesOrder = readStrings(ibus.get(), "engines-order");
    }
    return settings;
}

} // namespace veln::ibus
