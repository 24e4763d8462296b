// What an X11 window says of itself: its 32-bit properties, its title, the process that owns it
// (its own or that of the client a window manager framed in it) and that process's program name.
// Shared by the workspace, the screens and window capture; used on the caller's own connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace veln::x11 {

// The items of a window property of 32-bit format (XIDs, cardinals); empty when it is missing.
// `type` is the property's atom type, e.g. XA_CARDINAL or XA_WINDOW.
std::vector<unsigned long> windowProperty32(_XDisplay* display, unsigned long window, const char* name,
                                            unsigned long type, long maxItems = 4096);

// The process a window's own property names; nothing for a missing or zero one.
std::optional<std::int32_t> windowPid(_XDisplay* display, unsigned long window);

struct WindowOwner {
    std::int32_t pid = 0;
    // The window that names the process: the top-level window or a client framed inside it.
    unsigned long client = 0;
};
// The process of a top-level window: its own property, or that of the client a window manager
// framed inside it.
std::optional<WindowOwner> windowOwner(_XDisplay* display, unsigned long window);
std::optional<std::int32_t> windowOwnerPid(_XDisplay* display, unsigned long window);

// The window's title as a window manager shows it (UTF-8 name, else the legacy name).
std::string windowTitle(_XDisplay* display, unsigned long window);

// The program file's name of a process; another user's process hides its executable but not its
// name. Empty when the process is gone.
std::string programName(std::int32_t pid);

// The window's WM_CLASS: its instance (usually the program's own name) and its class (the name
// the desktop groups its windows by). Both empty when the window has none.
struct WindowClass {
    std::string instance;
    std::string windowClass;
};
WindowClass windowClass(_XDisplay* display, unsigned long window);

// The name the process gives itself (/proc/<pid>/comm, at most 15 bytes); empty when it is gone.
std::string processName(std::int32_t pid);

// The name an application is known by: its program file's name, except where that names a runtime
// (python3.11, java, mono, node…) that many applications share: then the window's class instance,
// else the name the process gives itself (a script's file name).
std::string applicationIdentifier(const std::string& program, const std::string& instance,
                                  const std::string& processName);

// Makes X errors harmless for the whole process: a window that goes away between being listed and
// being read raises one, and Xlib's default handler would end the program.
void ignoreXErrors();

} // namespace veln::x11
