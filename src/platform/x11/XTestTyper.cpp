#include "platform/x11/XTestTyper.h"

#include "platform/x11/XKeyMap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <optional>
#include <vector>

namespace veln::x11 {

namespace {

// The key symbol that types one code point; nothing for control characters no key types.
std::optional<unsigned long> keysymOfCodePoint(char32_t c)
{
    switch (c) {
    case U'\n':
    case U'\r':
        return XK_Return;
    case U'\t':
        return XK_Tab;
    case U'\b':
    case U'\x7F':
        return XK_BackSpace;
    case U'\x1B':
        return XK_Escape;
    default:
        break;
    }
    if (c < 0x20 || (c >= 0x80 && c < 0xA0) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return std::nullopt;
    if (c < 0x100)
        return c; // Latin-1 symbols are their own code points
    return 0x1000000 + static_cast<unsigned long>(c);
}

std::u32string codePointsOf(const std::u16string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (u < 0xD800 || u > 0xDFFF) {
            out.push_back(u);
        }
    }
    return out;
}

} // namespace

XTestTyper::~XTestTyper()
{
    for (const auto& [code, spare] : m_spares)
        mapCode(code, NoSymbol);
    if (!m_spares.empty())
        XSync(m_display, False);
}

void XTestTyper::post(const KeyEvent& event, const Record& record)
{
    if (event.type == EventType::tapDisabledByTimeout || event.type == EventType::tapDisabledByUserInput)
        return;
    restoreIdleSpares(std::chrono::steady_clock::now());
    const auto keysym = XKeyMap::keysymOf(event.keyCode);
    // Text the key itself does not type is typed as text: the key-down types all of it.
    if (!event.unicode.empty() && event.type != EventType::flagsChanged
        && (!keysym || event.unicode != XKeyMap::textOf(*keysym))) {
        if (event.type == EventType::keyDown)
            typeText(event.unicode, record);
        XFlush(m_display);
        return;
    }
    if (!keysym)
        return;
    const auto keycode = static_cast<int>(XKeysymToKeycode(m_display, *keysym));
    if (keycode == 0)
        return;
    const bool down = event.type != EventType::keyUp;
    // The modifiers the flags name are held around the key-down, so the application sees the
    // shifted key or the shortcut the event stands for.
    std::vector<int> modifiers;
    if (event.type == EventType::keyDown) {
        auto add = [&](unsigned long sym) {
            if (const auto code = static_cast<int>(XKeysymToKeycode(m_display, sym)))
                modifiers.push_back(code);
        };
        if (event.flags & EventFlags::shift)
            add(XK_Shift_L);
        if (event.flags & (EventFlags::control | EventFlags::command))
            add(XK_Control_L);
        if (event.flags & EventFlags::option)
            add(XK_Alt_L);
    }
    for (int m : modifiers)
        fake(m, true, record);
    fake(keycode, down, record);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        fake(*it, false, record);
    XFlush(m_display);
}

void XTestTyper::typeText(const std::u16string& text, const Record& record)
{
    // A locked Caps Lock would turn the text's case over: it is let go while the text is typed.
    XkbStateRec state{};
    XkbGetState(m_display, XkbUseCoreKbd, &state);
    const bool capsLocked = (state.locked_mods & LockMask) != 0;
    if (capsLocked)
        XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, 0);
    const auto now = std::chrono::steady_clock::now();
    std::vector<Stroke> strokes;
    bool remapped = false;
    auto send = [&] {
        // The application must see the new map before the keys that use it.
        if (remapped)
            XSync(m_display, False);
        const auto shift = static_cast<int>(XKeysymToKeycode(m_display, XK_Shift_L));
        for (const Stroke& s : strokes) {
            if (s.shifted && shift)
                fake(shift, true, record);
            fake(s.keyCode, true, record);
            fake(s.keyCode, false, record);
            if (s.shifted && shift)
                fake(shift, false, record);
        }
        strokes.clear();
        remapped = false;
    };
    for (const char32_t c : codePointsOf(text)) {
        const auto keysym = keysymOfCodePoint(c);
        if (!keysym)
            continue;
        Stroke stroke = strokeInMap(*keysym);
        if (stroke.keyCode != 0) {
            if (auto it = m_spares.find(stroke.keyCode); it != m_spares.end())
                it->second.lastUse = now;
        } else {
            // With every spare code taken, one gives way: what is waiting to be typed goes first.
            const auto free = freeCodes();
            if (free.empty() && !strokes.empty())
                send();
            stroke.keyCode = spareFor(*keysym, now, free);
            if (stroke.keyCode == 0)
                continue;
            remapped = true;
        }
        strokes.push_back(stroke);
    }
    send();
    if (capsLocked)
        XkbLockModifiers(m_display, XkbUseCoreKbd, LockMask, LockMask);
}

XTestTyper::Stroke XTestTyper::strokeInMap(unsigned long keysym)
{
    const auto code = XKeysymToKeycode(m_display, keysym);
    if (code == 0)
        return {};
    if (XkbKeycodeToKeysym(m_display, code, 0, 0) == keysym)
        return {code, false};
    if (XkbKeycodeToKeysym(m_display, code, 0, 1) == keysym)
        return {code, true};
    return {};
}

std::vector<int> XTestTyper::freeCodes()
{
    int minCode = 0;
    int maxCode = 0;
    XDisplayKeycodes(m_display, &minCode, &maxCode);
    int perCode = 0;
    KeySym* syms = XGetKeyboardMapping(m_display, static_cast<::KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    // The highest codes first: no keyboard sends those.
    std::vector<int> free;
    if (!syms)
        return free;
    for (int code = maxCode; code >= minCode; --code) {
        bool empty = true;
        for (int i = 0; i < perCode && empty; ++i)
            empty = syms[(code - minCode) * perCode + i] == NoSymbol;
        if (empty && !m_spares.contains(code))
            free.push_back(code);
    }
    XFree(syms);
    return free;
}

int XTestTyper::spareFor(unsigned long keysym, std::chrono::steady_clock::time_point now, const std::vector<int>& free)
{
    int code = free.empty() ? 0 : free.front();
    if (code == 0) {
        // Every spare code holds a character: the one used longest ago gives way.
        auto oldest = m_spares.end();
        for (auto it = m_spares.begin(); it != m_spares.end(); ++it) {
            if (oldest == m_spares.end() || it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        if (oldest == m_spares.end())
            return 0;
        code = oldest->first;
    }
    mapCode(code, keysym);
    m_spares[code] = {keysym, now};
    return code;
}

void XTestTyper::mapCode(int keyCode, unsigned long keysym)
{
    KeySym syms[2] = {keysym, keysym};
    XChangeKeyboardMapping(m_display, keyCode, 2, syms, 1);
}

void XTestTyper::restoreIdleSpares(std::chrono::steady_clock::time_point now)
{
    bool changed = false;
    for (auto it = m_spares.begin(); it != m_spares.end();) {
        if (now - it->second.lastUse >= spareHold) {
            mapCode(it->first, NoSymbol);
            it = m_spares.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed)
        XFlush(m_display);
}

void XTestTyper::fake(int keyCode, bool down, const Record& record)
{
    record(keyCode, down);
    XTestFakeKeyEvent(m_display, static_cast<unsigned int>(keyCode), down ? True : False, CurrentTime);
}

} // namespace veln::x11
