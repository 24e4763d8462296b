// Keys as IBus hands them to the engine, turned into the event system's key-downs: the codes and
// modifier flags the input controller's table compares, releases and lone modifiers left out.
#include "platform/ibus/IBusKeys.h"

#include <gtest/gtest.h>
#include <ibus.h>

namespace veln::ibus {
namespace {

TEST(IBusKeysTest, KeyDowns)
{
    struct Case {
        const char* name;
        unsigned keyval;
        unsigned state;
        std::int64_t code;
        std::uint64_t flags;
        std::u16string text;
    };
    const Case cases[] = {
        {"Tab", IBUS_KEY_Tab, 0, KeyCode::tab, 0, u"\t"},
        {"Shift-Tab", IBUS_KEY_ISO_Left_Tab, IBUS_SHIFT_MASK, KeyCode::tab, EventFlags::shift, u"\t"},
        {"Esc", IBUS_KEY_Escape, 0, KeyCode::escape, 0, u"\x1B"},
        {"Right arrow", IBUS_KEY_Right, 0, KeyCode::rightArrow, 0, u""},
        {"Control-Right", IBUS_KEY_Right, IBUS_CONTROL_MASK, KeyCode::rightArrow, EventFlags::control, u""},
        {"a", IBUS_KEY_a, 0, KeyCode::a, 0, u"a"},
        {"Shift-A is the A key", IBUS_KEY_A, IBUS_SHIFT_MASK, KeyCode::a, EventFlags::shift, u"A"},
        {"Caps Lock A", IBUS_KEY_A, IBUS_LOCK_MASK, KeyCode::a, EventFlags::alphaShift, u"A"},
        {"Control-Space", IBUS_KEY_space, IBUS_CONTROL_MASK, KeyCode::space, EventFlags::control, u" "},
        {"Alt-a", IBUS_KEY_a, IBUS_MOD1_MASK, KeyCode::a, EventFlags::option, u"a"},
        {"Super-a", IBUS_KEY_a, IBUS_SUPER_MASK, KeyCode::a, EventFlags::command, u"a"},
        {"Super as Mod4", IBUS_KEY_a, IBUS_MOD4_MASK, KeyCode::a, EventFlags::command, u"a"},
        {"a letter without a code still types", IBUS_KEY_eacute, 0, unknownKeyCode, 0, u"\u00E9"},
        {"a symbol outside Latin-1", 0x10020AC, 0, unknownKeyCode, 0, u"\u20AC"},
    };
    for (const auto& c : cases) {
        const auto key = keyDownOf(c.keyval, c.state);
        ASSERT_TRUE(key) << c.name;
        EXPECT_EQ(key->type, EventType::keyDown) << c.name;
        EXPECT_EQ(key->keyCode, c.code) << c.name;
        EXPECT_EQ(key->flags, c.flags) << c.name;
        EXPECT_EQ(key->unicode, c.text) << c.name;
    }
}

TEST(IBusKeysTest, ReleasesAndLoneModifiersAreNoKeyDowns)
{
    struct Case {
        const char* name;
        unsigned keyval;
        unsigned state;
    };
    const Case cases[] = {
        {"Tab released", IBUS_KEY_Tab, IBUS_RELEASE_MASK},
        {"a released with Shift", IBUS_KEY_a, IBUS_RELEASE_MASK | IBUS_SHIFT_MASK},
        {"Shift pressed", IBUS_KEY_Shift_L, 0},
        {"Control pressed", IBUS_KEY_Control_R, 0},
        {"Alt pressed", IBUS_KEY_Alt_L, 0},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(keyDownOf(c.keyval, c.state)) << c.name;
}

} // namespace
} // namespace veln::ibus
