// Which input source the user has chosen as current, from the desktop's own settings: GNOME's input
// sources where GNOME Shell is the panel, IBus's engine list where IBus's panel is. veln reads it when
// its engine registers, since IBus forgets an engine whose process ended. Plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace veln::ibus {

struct InputSourceSettings {
    // The desktop keeps the choice in GNOME's settings (its shell is the input-method panel).
    bool gnome = false;
    // org.gnome.desktop.input-sources: (type, id) pairs, ("ibus", engine) or ("xkb", layout).
    std::vector<std::pair<std::string, std::string>> sources;
    std::vector<std::pair<std::string, std::string>> mruSources;
    // An index into `sources`, told only where the schema has no `mru-sources` (shells before that
    // list kept the current source here; newer ones leave it stale).
    std::optional<unsigned> current;
    // org.freedesktop.ibus.general: the engines the user added, and the order of the last picks.
    std::vector<std::string> preloadEngines;
    std::vector<std::string> enginesOrder;
};

// The IBus engine the user's current input source is, by name; empty when it is a keyboard layout or
// the settings name none.
std::string chosenEngine(const InputSourceSettings& settings);

// The settings as this session's desktop has them; a schema that is not installed reads as empty.
InputSourceSettings readInputSourceSettings();

} // namespace veln::ibus
