// Facts about the machine: memory, processor brand and processor counts, whether the system
// predicts text inline itself, and the system's ways that the windows' texts name (how access is
// granted, how shortcuts are written, which desktop the applications Veln serves are on). Linux
// reads /proc and is told the desktop once it is chosen; the simulation answers figures a test
// sets. Implementations are safe to call from any thread.
#pragma once

#include "platform/DesktopChoice.h"

#include <cstdint>
#include <optional>
#include <string>

namespace veln {

class SystemInfo {
public:
    virtual ~SystemInfo() = default;

    // Installed memory in bytes (0 only when the system will not say).
    virtual std::uint64_t physicalMemoryBytes() const = 0;
    // Memory that new work can take without swapping; nothing when it cannot be read, so that
    // callers can apply their own fallback.
    virtual std::optional<std::uint64_t> availableMemoryBytes() const = 0;
    // The processor's brand string; empty when it cannot be read.
    virtual std::string cpuBrand() const = 0;
    // Logical processors online; at least 1.
    virtual int processorCount() const = 0;
    // The count of performance cores when the system reports one (a positive number); nothing
    // where the system has no such figure.
    virtual std::optional<int> performanceCoreCount() const = 0;

    // Whether the system has inline predictive text of its own in every text field (a global
    // setting its defaults tool reads and writes), which competes with the ghost text.
    virtual bool hasSystemInlinePrediction() const = 0;

    // Whether the user grants each access by name in the system's settings (reading other
    // applications' text, seeing every key, recording the screen), as on the system Veln was
    // designed on. Linux grants none of them by name: the session's accessibility switch, which Veln
    // turns on itself, opens the applications' text to it, and keys and screen need nothing more.
    virtual bool grantsAccessByName() const = 0;

    // How shortcuts are written: the system's own symbols in front of the key ("⌃⌥⇧⌘K"), the
    // Command key taking menu items' shortcuts; or Linux's names joined by "+" ("Ctrl+Alt+K"),
    // Control taking menu items' shortcuts and Super standing where Command does.
    enum class KeyNotation { symbols, names };
    virtual KeyNotation keyNotation() const = 0;

    // The desktop whose applications Veln reads and types in, as the windows tell the user where to
    // type: the simulated one (its own Notes, drawn by the page or the tests), the X11 session's
    // applications, or a Wayland session's applications where "Veln" is the input source. The page
    // itself is never one of them on a session's desktop.
    virtual DesktopChoice::Desktop desktop() const = 0;

    // How the processors this process may run on have been used, read at one moment: when (seconds
    // on a clock that never goes back), their busy time all together and this process's own
    // processor time since it started (seconds), and how many tasks on the machine are ready to
    // run at this moment (the caller among them). Two readings tell how much of the processors
    // the rest of the machine took in between.
    struct ProcessorUse {
        double at = 0;
        double busySeconds = 0;
        double ownSeconds = 0;
        int runnable = 0;
    };
    // Nothing where the system will not say.
    virtual std::optional<ProcessorUse> processorUse() const { return std::nullopt; }

    // The performance cores, or else the processor count minus 2, but at least 1.
    int performanceCoresOrFallback() const;
};

} // namespace veln
