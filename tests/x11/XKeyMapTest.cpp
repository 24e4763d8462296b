#include "platform/x11/XKeyMap.h"

#include "platform/KeyEvent.h"

// Before Xlib's headers, whose None is a macro (the files of a unity batch share them).
#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

namespace veln::x11 {
namespace {

TEST(XKeyMapTest, KeySymbolsTypeTheirText)
{
    struct Case {
        unsigned long keysym;
        std::u16string text;
    };
    const Case cases[] = {
        {XK_a, u"a"},
        {XK_A, u"A"},
        {XK_eacute, u"\u00E9"},         // Latin-1 symbols are their code points
        {0x10020AC, u"\u20AC"},         // Unicode symbols carry theirs above 0x1000000
        {0x101F600, u"\U0001F600"},     // beyond the basic plane: a surrogate pair
        {XK_Tab, u"\t"},
        {XK_Return, u"\r"},
        {XK_Left, u""},
        {XK_Shift_L, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keysym);
        EXPECT_EQ(XKeyMap::textOf(c.keysym), c.text);
    }
}

TEST(XKeyMapTest, KeysTheSystemNamesMapBothWays)
{
    for (std::int64_t code : {KeyCode::a, KeyCode::v, KeyCode::space, KeyCode::returnKey, KeyCode::tab,
                              KeyCode::deleteBackward, KeyCode::escape, KeyCode::leftArrow, KeyCode::rightArrow}) {
        SCOPED_TRACE(code);
        auto sym = XKeyMap::keysymOf(code);
        ASSERT_TRUE(sym);
        EXPECT_EQ(XKeyMap::virtualKeyCode(*sym), code);
    }
    EXPECT_EQ(XKeyMap::virtualKeyCode(XK_ISO_Left_Tab), KeyCode::tab) << "Shift+Tab is still the tab key";
    // The keypad's keys that leave the line are those keys (a ghost must end with them); its Right
    // is not Right arrow, which would take the ghost while the key still moved the caret.
    EXPECT_EQ(XKeyMap::virtualKeyCode(XK_KP_Enter), KeyCode::keypadEnter);
    EXPECT_EQ(XKeyMap::virtualKeyCode(XK_KP_Up), KeyCode::upArrow);
    EXPECT_EQ(XKeyMap::virtualKeyCode(XK_KP_Down), KeyCode::downArrow);
    EXPECT_EQ(XKeyMap::virtualKeyCode(XK_KP_Prior), KeyCode::pageUp);
    EXPECT_EQ(XKeyMap::virtualKeyCode(XK_KP_Next), KeyCode::pageDown);
    EXPECT_EQ(XKeyMap::virtualKeyCode(XK_KP_Home), KeyCode::home);
    EXPECT_EQ(XKeyMap::virtualKeyCode(XK_KP_End), KeyCode::end);
    EXPECT_NE(XKeyMap::virtualKeyCode(XK_KP_Right), KeyCode::rightArrow);
    EXPECT_FALSE(XKeyMap::virtualKeyCode(XK_F35));
    EXPECT_EQ(XKeyMap::flagsOf(ShiftMask | ControlMask | Mod1Mask | Mod4Mask),
              EventFlags::shift | EventFlags::control | EventFlags::option | EventFlags::command);
    EXPECT_EQ(XKeyMap::flagsOf(LockMask | Mod2Mask), EventFlags::alphaShift) << "Num Lock is no modifier";
    for (unsigned int state : {0u, unsigned(ShiftMask), unsigned(ControlMask | Mod1Mask), unsigned(Mod4Mask | ShiftMask | LockMask)}) {
        SCOPED_TRACE(state);
        EXPECT_EQ(XKeyMap::stateOf(XKeyMap::flagsOf(state)), state);
    }
    EXPECT_EQ(XKeyMap::stateOf(EventFlags::control | EventFlags::numericPad | EventFlags::secondaryFn), unsigned(ControlMask))
        << "the keypad and fn flags are no X modifiers";
}

} // namespace
} // namespace veln::x11
