#include "ui/panel/RecorderButton.h"

#include "platform/Application.h"
#include "platform/Platform.h"
#include "platform/SystemInfo.h"

#include <map>
#include <utility>

namespace veln::ui {

namespace {

// Every bit from Caps Lock up (Caps Lock, the four modifiers, numeric pad, Help, Function): Esc
// with any of them is a key to record, not a cancel.
constexpr std::uint64_t kDeviceIndependentFlags = ~std::uint64_t{0xFFFF};

const std::map<std::int64_t, std::string>& specialKeyNames()
{
    static const std::map<std::int64_t, std::string> names{
        {53, "⎋"},    {49, "Space"}, {48, "⇥"},   {36, "↩"},   {76, "⌅"},   {51, "⌫"},   {117, "⌦"},
        {123, "←"},   {124, "→"},    {125, "↓"},  {126, "↑"},  {116, "⇞"},  {121, "⇟"},  {115, "↖"},
        {119, "↘"},   {122, "F1"},   {120, "F2"}, {99, "F3"},  {118, "F4"}, {96, "F5"},  {97, "F6"},
        {98, "F7"},   {100, "F8"},   {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"},
    };
    return names;
}

// The keys that have a symbol of their own there, as Linux names them.
const std::map<std::int64_t, std::string>& namedSpecialKeys()
{
    static const std::map<std::int64_t, std::string> names{
        {53, "Esc"},        {48, "Tab"},      {36, "Return"}, {76, "Enter"}, {51, "Backspace"}, {117, "Delete"},
        {116, "Page Up"},   {121, "Page Down"}, {115, "Home"}, {119, "End"},
    };
    return names;
}

const std::map<std::int64_t, std::string>& letterKeyNames()
{
    static const std::map<std::int64_t, std::string> names{
        {0, "A"},   {11, "B"},  {8, "C"},   {2, "D"},   {14, "E"},  {3, "F"},   {5, "G"},   {4, "H"},
        {34, "I"},  {38, "J"},  {40, "K"},  {37, "L"},  {46, "M"},  {45, "N"},  {31, "O"},  {35, "P"},
        {12, "Q"},  {15, "R"},  {1, "S"},   {17, "T"},  {32, "U"},  {9, "V"},   {13, "W"},  {7, "X"},
        {16, "Y"},  {6, "Z"},   {29, "0"},  {18, "1"},  {19, "2"},  {20, "3"},  {21, "4"},  {23, "5"},
        {22, "6"},  {26, "7"},  {28, "8"},  {25, "9"},  {50, "`"},  {27, "-"},  {24, "="},  {33, "["},
        {30, "]"},  {42, "\\"}, {41, ";"},  {39, "'"},  {43, ","},  {47, "."},  {44, "/"},
    };
    return names;
}

bool namesKeys()
{
    const auto& info = Platform::current().systemInfo;
    return info && info->keyNotation() == SystemInfo::KeyNotation::names;
}

void beep()
{
    if (auto application = Platform::current().application)
        application->beep();
}

} // namespace

void RecorderButton::show(std::int64_t keyCode, std::int64_t modifiers)
{
    if (m_recording)
        return;
    m_keyCode = keyCode;
    m_mods = modifiers;
    m_title = title(keyCode, modifiers);
}

void RecorderButton::begin()
{
    m_recording = true;
    m_title = recordingTitle;
}

bool RecorderButton::keyDown(std::int64_t keyCode, std::uint64_t flags)
{
    if (!m_recording)
        return false;
    if (keyCode == escapeKeyCode && (flags & kDeviceIndependentFlags) == 0) {
        m_recording = false;
        m_title = title(m_keyCode, m_mods);
        return true;
    }
    const std::uint64_t mask = flags & modifierMask;
    if (mask == 0) {
        beep();
        m_title = namesKeys() ? needsModifierTitleNamed : needsModifierTitle;
        return true;
    }
    m_recording = false;
    const auto modifiers = static_cast<std::int64_t>(mask);
    if (onCapture)
        onCapture(keyCode, modifiers);
    m_keyCode = keyCode;
    m_mods = modifiers;
    m_title = title(keyCode, modifiers);
    return true;
}

void RecorderButton::flagsChanged(std::uint64_t flags)
{
    if (!m_recording)
        return;
    m_title = modifierString(flags & modifierMask) + "…";
}

std::string RecorderButton::title(std::int64_t keyCode, std::int64_t modifiers)
{
    return modifierString(modifiers < 0 ? 0 : static_cast<std::uint64_t>(modifiers)) + keyName(keyCode);
}

std::string RecorderButton::modifierString(std::uint64_t mask)
{
    if (namesKeys()) {
        std::string names;
        if (mask & controlFlag)
            names += "Ctrl+";
        if (mask & optionFlag)
            names += "Alt+";
        if (mask & shiftFlag)
            names += "Shift+";
        if (mask & commandFlag)
            names += "Super+";
        return names;
    }
    std::string symbols;
    if (mask & controlFlag)
        symbols += "⌃";
    if (mask & optionFlag)
        symbols += "⌥";
    if (mask & shiftFlag)
        symbols += "⇧";
    if (mask & commandFlag)
        symbols += "⌘";
    return symbols;
}

std::string RecorderButton::keyName(std::int64_t keyCode)
{
    if (namesKeys()) {
        if (auto it = namedSpecialKeys().find(keyCode); it != namedSpecialKeys().end())
            return it->second;
    }
    if (auto it = specialKeyNames().find(keyCode); it != specialKeyNames().end())
        return it->second;
    if (auto it = letterKeyNames().find(keyCode); it != letterKeyNames().end())
        return it->second;
    return "key " + std::to_string(keyCode);
}

} // namespace veln::ui
