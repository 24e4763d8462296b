// Types posted key events into an X11 session with XTest: keys of the keyboard map with the modifiers
// their flags name (Command is the session's shortcut modifier, Control), and any text, characters
// the map lacks through spare key codes mapped to them for the moment. Owned by the event system
// and used under its lock, on whatever thread posts.
#pragma once

#include "platform/KeyEvent.h"

#include <chrono>
#include <functional>
#include <map>
#include <vector>

struct _XDisplay;

namespace veln::x11 {

class XTestTyper {
public:
    // Told of every fake key before it is sent, so the taps can recognise it.
    using Record = std::function<void(int xKeyCode, bool down)>;

    explicit XTestTyper(_XDisplay* display) : m_display(display) {}
    // Gives the spare key codes back to the keyboard map.
    ~XTestTyper();
    XTestTyper(const XTestTyper&) = delete;
    XTestTyper& operator=(const XTestTyper&) = delete;

    void post(const KeyEvent& event, const Record& record);

    // Spare codes keep a character this long after its last use: an application reads the new map
    // only when it handles the key, which may be well after we sent it.
    static constexpr std::chrono::milliseconds spareHold{2000};

private:
    struct Stroke {
        int keyCode = 0;
        bool shifted = false;
    };
    struct Spare {
        unsigned long keysym = 0;
        std::chrono::steady_clock::time_point lastUse;
    };

    void typeText(const std::u16string& text, const Record& record);
    // Where the map types `keysym` at its first or shifted level; 0 when it does not.
    Stroke strokeInMap(unsigned long keysym);
    // Codes the keyboard map leaves empty and we have not taken, highest first.
    std::vector<int> freeCodes();
    // A spare code now typing `keysym`; 0 when the map has no spare code at all.
    int spareFor(unsigned long keysym, std::chrono::steady_clock::time_point now, const std::vector<int>& free);
    void mapCode(int keyCode, unsigned long keysym);
    void restoreIdleSpares(std::chrono::steady_clock::time_point now);
    void fake(int keyCode, bool down, const Record& record);

    _XDisplay* m_display;
    std::map<int, Spare> m_spares; // key code -> character we mapped there
};

} // namespace veln::x11
