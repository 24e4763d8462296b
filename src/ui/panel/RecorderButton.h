// The shortcut recorder's button: idle, it shows a key combination as modifier symbols and the
// key's name; clicked, it records the next key pressed with at least one modifier, while Esc alone
// cancels. Held in the view state of one ShortcutRecorder on screen and dropped with it; main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace veln::ui {

class RecorderButton {
public:
    static constexpr std::int64_t escapeKeyCode = 53;
    static constexpr std::uint64_t shiftFlag = 0x20000;
    static constexpr std::uint64_t controlFlag = 0x40000;
    static constexpr std::uint64_t optionFlag = 0x80000;
    static constexpr std::uint64_t commandFlag = 0x100000;
    // The four modifiers a shortcut may hold (the key tap compares the same bits).
    static constexpr std::uint64_t modifierMask = 0x1E0000;
    static constexpr const char* recordingTitle = "Press keys…";
    static constexpr const char* needsModifierTitle = "Add ⌘/⌥/⌃/⇧…";
    // Where shortcuts are written with key names (Linux), which would not fit the button.
    static constexpr const char* needsModifierTitleNamed = "Add a modifier…";

    // Called with (key code, modifier mask) when a combination is recorded.
    std::function<void(std::int64_t keyCode, std::int64_t modifiers)> onCapture;

    bool isRecording() const { return m_recording; }
    std::int64_t keyCodeValue() const { return m_keyCode; }
    std::int64_t modsValue() const { return m_mods; }
    const std::string& title() const { return m_title; }

    // The host's values: mirrored and shown while idle; ignored while recording, so a change made
    // elsewhere does not overwrite what the user is recording.
    void show(std::int64_t keyCode, std::int64_t modifiers);
    // The click: starts recording (again, when it already was).
    void begin();
    // A key press. Answers false when the button is idle and leaves the key to others.
    bool keyDown(std::int64_t keyCode, std::uint64_t flags);
    // A change of the held modifiers; ignored while idle.
    void flagsChanged(std::uint64_t flags);

    // The modifiers then the key's name ("⌃⇧K", "⎋"; "Ctrl+Shift+K" where keys are written with
    // names). A negative mask (never recorded) shows no modifiers.
    static std::string title(std::int64_t keyCode, std::int64_t modifiers);
    // "⌃", "⌥", "⇧", "⌘" in that order, for the modifiers in `mask`; where keys are written with
    // names, "Ctrl+", "Alt+", "Shift+", "Super+" (the key that stands for Command).
    static std::string modifierString(std::uint64_t mask);
    // The key's symbol or character on the ANSI layout, else "key " and the code; where keys are
    // written with names, the name of a key with a symbol of its own ("Esc", "Tab").
    static std::string keyName(std::int64_t keyCode);

private:
    bool m_recording = false;
    std::int64_t m_keyCode = escapeKeyCode;
    std::int64_t m_mods = 0;
    std::string m_title = title(escapeKeyCode, 0);
};

} // namespace veln::ui
