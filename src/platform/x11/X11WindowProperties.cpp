#include "platform/x11/X11WindowProperties.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

namespace veln::x11 {

namespace {

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

std::vector<unsigned long> windowProperty32(Display* display, unsigned long window, const char* name, unsigned long type,
                                            long maxItems)
{
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None)
        return {};
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(display, window, atom, 0, maxItems, False, type, &actualType, &format, &count, &after, &data)
            == Success
        && data && format == 32) {
        // Xlib hands 32-bit items as longs.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data)
        XFree(data);
    return items;
}

std::optional<std::int32_t> windowPid(Display* display, unsigned long window)
{
    const auto pid = windowProperty32(display, window, "_NET_WM_PID", XA_CARDINAL, 1);
    if (pid.size() != 1 || pid[0] == 0)
        return std::nullopt;
    return static_cast<std::int32_t>(pid[0]);
}

std::optional<WindowOwner> windowOwner(Display* display, unsigned long window)
{
    if (auto pid = windowPid(display, window))
        return WindowOwner{*pid, window};
    ::Window root = 0;
    ::Window parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    std::optional<WindowOwner> owner;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count && !owner; ++i) {
            if (auto pid = windowPid(display, children[i]))
                owner = WindowOwner{*pid, children[i]};
        }
        if (children)
            XFree(children);
    }
    return owner;
}

std::optional<std::int32_t> windowOwnerPid(Display* display, unsigned long window)
{
    const auto owner = windowOwner(display, window);
    return owner ? std::optional<std::int32_t>(owner->pid) : std::nullopt;
}

std::string windowTitle(Display* display, unsigned long window)
{
    const Atom name = XInternAtom(display, "_NET_WM_NAME", True);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
    std::string title;
    if (name != None && utf8 != None) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success
            && data && format == 8)
            title.assign(reinterpret_cast<const char*>(data), count);
        if (data)
            XFree(data);
    }
    if (title.empty()) {
        char* legacy = nullptr;
        if (XFetchName(display, window, &legacy) && legacy)
            title = legacy;
        if (legacy)
            XFree(legacy);
    }
    return title;
}

std::string programName(std::int32_t pid)
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    if (!ec)
        return exe.filename().string();
    return processName(pid);
}

WindowClass windowClass(Display* display, unsigned long window)
{
    WindowClass out;
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
        if (hint.res_name)
            out.instance = hint.res_name;
        if (hint.res_class)
            out.windowClass = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return out;
}

std::string processName(std::int32_t pid)
{
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::string applicationIdentifier(const std::string& program, const std::string& instance,
                                  const std::string& processName)
{
    static constexpr std::string_view runtimes[] = {"python", "java", "mono", "node", "perl", "ruby",
                                                    "gjs", "electron", "bash", "sh", "dash", "wish", "tclsh"};
    const bool runtime = std::any_of(std::begin(runtimes), std::end(runtimes), [&](std::string_view r) {
        // "python3.11", "java", "ruby3.1": the runtime's name and then only digits and dots.
        if (!program.starts_with(r))
            return false;
        return std::all_of(program.begin() + static_cast<std::ptrdiff_t>(r.size()), program.end(),
                           [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
    });
    if (!runtime)
        return program;
    if (!instance.empty())
        return instance;
    if (!processName.empty())
        return processName;
    return program;
}

void ignoreXErrors()
{
    XSetErrorHandler(ignoreXError);
}

} // namespace veln::x11
