#include "platform/x11/XKeyMap.h"

#include "platform/KeyEvent.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <array>
#include <utility>

namespace veln::x11::XKeyMap {

namespace {

// Virtual key codes of the ANSI keyboard layout, by unshifted key symbol.
constexpr std::array<std::pair<unsigned long, std::int64_t>, 64> table{{
    {XK_a, 0},          {XK_s, 1},           {XK_d, 2},          {XK_f, 3},           {XK_h, 4},
    {XK_g, 5},          {XK_z, 6},           {XK_x, 7},          {XK_c, 8},           {XK_v, 9},
    {XK_b, 11},         {XK_q, 12},          {XK_w, 13},         {XK_e, 14},          {XK_r, 15},
    {XK_y, 16},         {XK_t, 17},          {XK_1, 18},         {XK_2, 19},          {XK_3, 20},
    {XK_4, 21},         {XK_6, 22},          {XK_5, 23},         {XK_equal, 24},      {XK_9, 25},
    {XK_7, 26},         {XK_minus, 27},      {XK_8, 28},         {XK_0, 29},          {XK_bracketright, 30},
    {XK_o, 31},         {XK_u, 32},          {XK_bracketleft, 33}, {XK_i, 34},        {XK_p, 35},
    {XK_Return, 36},    {XK_l, 37},          {XK_j, 38},         {XK_apostrophe, 39}, {XK_k, 40},
    {XK_semicolon, 41}, {XK_backslash, 42},  {XK_comma, 43},     {XK_slash, 44},      {XK_n, 45},
    {XK_m, 46},         {XK_period, 47},     {XK_Tab, 48},       {XK_space, 49},      {XK_grave, 50},
    {XK_BackSpace, 51}, {XK_Escape, 53},     {XK_Super_L, 55},   {XK_Shift_L, 56},    {XK_Caps_Lock, 57},
    {XK_Alt_L, 58},     {XK_Control_L, 59},  {XK_Shift_R, 60},   {XK_Alt_R, 61},      {XK_Control_R, 62},
    {XK_Left, 123},     {XK_Right, 124},     {XK_Down, 125},     {XK_Up, 126},
}};

} // namespace

std::optional<std::int64_t> virtualKeyCode(unsigned long keysym)
{
    for (const auto& [sym, code] : table) {
        if (sym == keysym)
            return code;
    }
    switch (keysym) {
    case XK_KP_Enter:
        return KeyCode::keypadEnter;
    case XK_Delete:
        return 117;
    // The keypad's keys that move the caret off its line are those keys; its Left and Right are
    // not: Right arrow takes a ghost.
    case XK_Home:
    case XK_KP_Home:
        return KeyCode::home;
    case XK_End:
    case XK_KP_End:
        return KeyCode::end;
    case XK_Prior:
    case XK_KP_Prior:
        return KeyCode::pageUp;
    case XK_Next:
    case XK_KP_Next:
        return KeyCode::pageDown;
    case XK_KP_Up:
        return KeyCode::upArrow;
    case XK_KP_Down:
        return KeyCode::downArrow;
    case XK_Super_R:
        return 54;
    case XK_ISO_Left_Tab:
        return KeyCode::tab;
    default:
        return std::nullopt;
    }
}

std::optional<unsigned long> keysymOf(std::int64_t virtualKeyCode)
{
    for (const auto& [sym, code] : table) {
        if (code == virtualKeyCode)
            return sym;
    }
    return std::nullopt;
}

std::u16string textOf(unsigned long keysym)
{
    char32_t c = 0;
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        c = static_cast<char32_t>(keysym); // Latin-1 symbols are their own code points
    else if (keysym >= 0x1000100 && keysym <= 0x110FFFF)
        c = static_cast<char32_t>(keysym - 0x1000000);
    else if (keysym == XK_Return || keysym == XK_KP_Enter)
        c = U'\r';
    else if (keysym == XK_Tab || keysym == XK_ISO_Left_Tab)
        c = U'\t';
    else if (keysym == XK_BackSpace)
        c = U'\x7F';
    else if (keysym == XK_Escape)
        c = U'\x1B';
    if (c == 0)
        return {};
    if (c < 0x10000)
        return std::u16string(1, static_cast<char16_t>(c));
    const char32_t v = c - 0x10000;
    return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

std::uint64_t flagsOf(unsigned int state)
{
    std::uint64_t flags = 0;
    if (state & ShiftMask)
        flags |= EventFlags::shift;
    if (state & LockMask)
        flags |= EventFlags::alphaShift;
    if (state & ControlMask)
        flags |= EventFlags::control;
    if (state & Mod1Mask)
        flags |= EventFlags::option;
    if (state & Mod4Mask)
        flags |= EventFlags::command;
    return flags;
}

unsigned int stateOf(std::uint64_t flags)
{
    unsigned int state = 0;
    if (flags & EventFlags::shift)
        state |= ShiftMask;
    if (flags & EventFlags::alphaShift)
        state |= LockMask;
    if (flags & EventFlags::control)
        state |= ControlMask;
    if (flags & EventFlags::option)
        state |= Mod1Mask;
    if (flags & EventFlags::command)
        state |= Mod4Mask;
    return state;
}

bool isModifier(unsigned long keysym)
{
    return (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) || keysym == XK_ISO_Level3_Shift;
}

} // namespace veln::x11::XKeyMap
