// Which input source the user's desktop settings say is current, and so whether a veln that starts
// makes its engine IBus's engine again: only where that source is Veln.
#include "platform/ibus/ChosenInputSource.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace veln::ibus
