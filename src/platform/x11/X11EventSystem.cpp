#include "platform/x11/X11EventSystem.h"

#include "platform/x11/X11EventTap.h"
#include "platform/x11/XKeyMap.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>

namespace veln::x11 {

namespace {

// How long showing a ghost waits for the taps to hold its keys.
constexpr std::chrono::milliseconds holdWaitBound{100};

// Posted keys the taps never saw (no tap, or the session dropped them) are forgotten after this many.
constexpr std::size_t maxRemembered = 256;

// Another client may already hold a key combination a tap grabs; the key then simply arrives
// unheld, so that refusal must not end the program as Xlib's default handler would.
XErrorHandler previousErrorHandler = nullptr;

int ignoreRefusedGrab(Display* display, XErrorEvent* error)
{
    if (error->request_code == X_GrabKey && error->error_code == BadAccess)
        return 0;
    return previousErrorHandler ? previousErrorHandler(display, error) : 0;
}

} // namespace

std::shared_ptr<X11EventSystem> X11EventSystem::open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return nullptr;
    }
    static std::once_flag handlerInstalled;
    std::call_once(handlerInstalled, [] { previousErrorHandler = XSetErrorHandler(ignoreRefusedGrab); });
    return std::shared_ptr<X11EventSystem>(new X11EventSystem(display));
}

X11EventSystem::~X11EventSystem()
{
    m_typer.reset();
    XCloseDisplay(m_display);
}

std::shared_ptr<EventTap> X11EventSystem::createTap(TapLocation, TapPlacement, TapOptions options, std::uint64_t eventMask,
                                                    TapCallback callback)
{
    // The tap's guard answers a held key on the tap's connection while its callback is stuck:
    // the connection must be safe from two threads (a no-op where Xlib is so already).
    static const bool threadSafe = XInitThreads() != 0;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    int opcode = 0;
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)
        || XIQueryVersion(display, &major, &minor) != Success) {
        XCloseDisplay(display);
        return nullptr;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, static_cast<int>(sizeof bits), bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
    std::lock_guard lock(m_tapsMutex);
    // The tap needs the system only to tell its own keys: it must not keep it alive.
    auto tap = std::make_shared<X11EventTap>(weak_from_this(), display, opcode, eventMask, std::move(callback),
                                             options == TapOptions::active && threadSafe, m_answerBound, m_overlaysShown > 0);
    std::erase_if(m_taps, [](const auto& t) { return t.expired(); });
    m_taps.push_back(tap);
    if (m_standAside)
        tap->standAside(true);
    if (m_holdTabAside)
        tap->holdTabAside(true);
    return tap;
}

void X11EventSystem::standAside(bool aside)
{
    std::vector<std::shared_ptr<X11EventTap>> taps;
    {
        std::lock_guard lock(m_tapsMutex);
        m_standAside = aside;
        for (const auto& weak : m_taps) {
            if (auto tap = weak.lock())
                taps.push_back(std::move(tap));
        }
    }
    for (const auto& tap : taps)
        tap->standAside(aside);
}

void X11EventSystem::holdTabAside(bool held)
{
    std::vector<std::shared_ptr<X11EventTap>> taps;
    {
        std::lock_guard lock(m_tapsMutex);
        m_holdTabAside = held;
        for (const auto& weak : m_taps) {
            if (auto tap = weak.lock())
                taps.push_back(std::move(tap));
        }
    }
    for (const auto& tap : taps)
        tap->holdTabAside(held);
    if (held) {
        const auto deadline = std::chrono::steady_clock::now() + holdWaitBound;
        for (const auto& tap : taps)
            tap->waitUntilHeld(std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())));
    }
}

void X11EventSystem::overlayVisibilityChanged(bool shown)
{
    std::vector<std::shared_ptr<X11EventTap>> taps;
    bool held = false;
    {
        std::lock_guard lock(m_tapsMutex);
        m_overlaysShown = std::max(0, m_overlaysShown + (shown ? 1 : -1));
        held = m_overlaysShown > 0;
        for (const auto& weak : m_taps) {
            if (auto tap = weak.lock())
                taps.push_back(std::move(tap));
        }
    }
    for (const auto& tap : taps)
        tap->holdSuggestionKeys(held);
    // A ghost on screen promises that Tab takes it: the keys are held before the panel's caller
    // goes on (one round trip of each tap's thread, waited for only so long).
    if (shown) {
        const auto deadline = std::chrono::steady_clock::now() + holdWaitBound;
        for (const auto& tap : taps)
            tap->waitUntilHeld(std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())));
    }
}

bool X11EventSystem::waitUntilHeld(std::chrono::milliseconds timeout)
{
    std::vector<std::shared_ptr<X11EventTap>> taps;
    {
        std::lock_guard lock(m_tapsMutex);
        for (const auto& weak : m_taps) {
            if (auto tap = weak.lock())
                taps.push_back(std::move(tap));
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (const auto& tap : taps) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!tap->waitUntilHeld(std::max(left, std::chrono::milliseconds(0))))
            return false;
    }
    return true;
}

void X11EventSystem::setAnswerBound(std::chrono::milliseconds bound)
{
    std::lock_guard lock(m_tapsMutex);
    m_answerBound = bound;
}

std::optional<KeyEvent> X11EventSystem::createKeyboardEvent(EventSourceState, std::int64_t keyCode, bool keyDown)
{
    auto keysym = XKeyMap::keysymOf(keyCode);
    if (!keysym)
        return std::nullopt;
    KeyEvent key;
    key.type = XKeyMap::isModifier(*keysym) ? EventType::flagsChanged : (keyDown ? EventType::keyDown : EventType::keyUp);
    key.keyCode = keyCode;
    key.unicode = XKeyMap::textOf(*keysym);
    return key;
}

bool X11EventSystem::handBack(const KeyEvent& keyDown)
{
    KeyEvent event = keyDown;
    for (const EventType type : {EventType::keyDown, EventType::keyUp}) {
        event.type = type;
        post(TapLocation::session, event);
    }
    std::lock_guard lock(m_mutex);
    XSync(m_display, False);
    return true;
}

void X11EventSystem::post(TapLocation, const KeyEvent& event)
{
    std::lock_guard lock(m_mutex);
    m_typer->post(event, [&](int code, bool press) {
        m_posted.push_back({code, press, event.sourceUserData});
        if (m_posted.size() > maxRemembered)
            m_posted.pop_front();
    });
}

std::int64_t X11EventSystem::claimPosted(int xKeyCode, bool down)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
        if (it->xKeyCode == xKeyCode && it->down == down) {
            const auto userData = it->userData;
            m_posted.erase(m_posted.begin(), it + 1);
            return userData;
        }
    }
    return 0;
}

} // namespace veln::x11
