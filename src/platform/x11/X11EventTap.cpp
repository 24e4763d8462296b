#include "platform/x11/X11EventTap.h"

#include "platform/x11/X11EventSystem.h"
#include "platform/x11/XKeyMap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <string_view>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace veln::x11 {

namespace {

// The modifier bit the session's Num Lock key sets (0 when it has none).
unsigned int numLockMaskOf(Display* display)
{
    const ::KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned int mask = 0;
    if (map && numLock != 0) {
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int i = 0; i < map->max_keypermod; ++i) {
                if (map->modifiermap[modifier * map->max_keypermod + i] == numLock)
                    mask = 1u << modifier;
            }
        }
    }
    if (map)
        XFreeModifiermap(map);
    return mask;
}

Bool isPressOfKeycode(Display*, XEvent* event, XPointer keycode)
{
    return event->type == KeyPress && static_cast<int>(event->xkey.keycode) == *reinterpret_cast<int*>(keycode);
}

} // namespace

X11EventTap::X11EventTap(std::weak_ptr<X11EventSystem> events, Display* display, int xinputOpcode, std::uint64_t mask,
                         EventSystem::TapCallback callback, bool mayHold, std::chrono::milliseconds answerBound,
                         bool holdSuggestionKeys)
    : m_events(std::move(events))
    , m_display(display)
    , m_opcode(xinputOpcode)
    , m_mask(mask)
    , m_callback(std::move(callback))
    , m_mayHold(mayHold)
    , m_answerBound(answerBound)
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_holdSuggestionKeys(holdSuggestionKeys)
{
    XkbStateRec state{};
    XkbGetState(m_display, XkbUseCoreKbd, &state);
    m_modifiers = state.locked_mods | state.base_mods;
}

X11EventTap::~X11EventTap()
{
    invalidate();
    if (m_listener.joinable())
        m_listener.join();
    XCloseDisplay(m_display);
    ::close(m_wake);
}

void X11EventTap::invalidate()
{
    m_invalid = true;
    {
        std::lock_guard lock(m_mutex);
        m_workReady.notify_all();
        m_answered.notify_all();
    }
    wake();
}

void X11EventTap::holdKey(std::int64_t keyCode, std::uint64_t modifierFlags)
{
    m_heldKeyCode = keyCode;
    m_heldKeyFlags = modifierFlags & EventFlags::modifierMask;
    ++m_holdRequests;
    wake();
}

void X11EventTap::holdSuggestionKeys(bool held)
{
    m_holdSuggestionKeys = held;
    ++m_holdRequests;
    wake();
}

void X11EventTap::standAside(bool aside)
{
    m_standAside = aside;
    ++m_holdRequests;
    wake();
}

bool X11EventTap::waitUntilHeld(std::chrono::milliseconds timeout)
{
    const std::uint64_t asked = m_holdRequests.load();
    std::unique_lock lock(m_mutex);
    return m_holdsApplied.wait_for(lock, timeout, [&] { return m_holdsAppliedUpTo >= asked; });
}

void X11EventTap::wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
}

void X11EventTap::run()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_invalid || m_running)
            return;
        m_running = true;
    }
    m_listener = std::thread([this] { listen(); });
    while (true) {
        Work work;
        {
            std::unique_lock lock(m_mutex);
            m_workReady.wait(lock, [&] { return m_invalid || !m_work.empty(); });
            if (m_invalid)
                break;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        deliver(work);
    }
    // The listener answers a key it still holds and lets go of every grab before it ends.
    m_listener.join();
}

void X11EventTap::deliver(const Work& work)
{
    if (work.heldId != 0) {
        std::lock_guard lock(m_mutex);
        // Already replayed after the bound: the key is the application's now.
        if (m_waitingFor != work.heldId)
            return;
    }
    const bool swallow = !m_callback(work.event).has_value();
    if (work.heldId == 0)
        return;
    std::lock_guard lock(m_mutex);
    if (m_waitingFor == work.heldId) {
        m_swallow = swallow;
        m_gotAnswer = true;
        m_answered.notify_all();
    }
}

void X11EventTap::enqueue(Work work)
{
    std::lock_guard lock(m_mutex);
    m_work.push_back(std::move(work));
    m_workReady.notify_all();
}

void X11EventTap::listen()
{
    pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake, POLLIN, 0}};
    updateGrabs();
    while (!m_invalid) {
        std::uint64_t wakes = 0;
        if (::read(m_wake, &wakes, sizeof wakes) > 0)
            updateGrabs();
        while (!m_invalid && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            handle(event);
        }
        if (m_invalid)
            break;
        if (::poll(fds, 2, -1) < 0)
            break;
    }
    for (const auto& [keycode, state] : m_grabbed)
        XUngrabKey(m_display, keycode, state, DefaultRootWindow(m_display));
    m_grabbed.clear();
    m_grabbedKeycodes.clear();
    XSync(m_display, False);
}

void X11EventTap::updateGrabs()
{
    const std::uint64_t asked = m_holdRequests.load();
    std::set<Grab> wanted;
    if (m_mayHold && !m_standAside && (m_mask & eventMaskBit(EventType::keyDown))) {
        // Caps Lock and Num Lock change no key's meaning here, so each grab covers them too.
        const unsigned int numLock = numLockMaskOf(m_display);
        auto add = [&](KeySym keysym, unsigned int state) {
            const int keycode = XKeysymToKeycode(m_display, keysym);
            if (keycode == 0)
                return;
            for (unsigned int locks : {0u, static_cast<unsigned int>(LockMask), numLock, LockMask | numLock})
                wanted.insert({keycode, state | locks});
        };
        if (m_holdSuggestionKeys) {
            // With a modifier these keys are typing and pass anyway: only the plain presses are held.
            add(XK_Tab, 0);
            add(XK_Right, 0);
            add(XK_Escape, 0);
        }
        if (const auto code = m_heldKeyCode.load(); code >= 0) {
            if (const auto keysym = XKeyMap::keysymOf(code))
                add(*keysym, XKeyMap::stateOf(m_heldKeyFlags.load()));
        }
    }
    const ::Window root = DefaultRootWindow(m_display);
    for (const auto& [keycode, state] : m_grabbed) {
        if (!wanted.count({keycode, state}))
            XUngrabKey(m_display, keycode, state, root);
    }
    for (const auto& [keycode, state] : wanted) {
        // Another client holding the same combination makes this fail (quietly, see
        // X11EventSystem): that key then just arrives unheld, as a raw event.
        if (!m_grabbed.count({keycode, state}))
            XGrabKey(m_display, keycode, state, root, False, GrabModeAsync, GrabModeSync);
    }
    XSync(m_display, False);
    m_grabbed = std::move(wanted);
    m_grabbedKeycodes.clear();
    for (const auto& grab : m_grabbed)
        m_grabbedKeycodes.insert(grab.first);
    std::lock_guard lock(m_mutex);
    m_holdsAppliedUpTo = asked;
    m_holdsApplied.notify_all();
}

void X11EventTap::handle(XEvent& event)
{
    if (event.type == MappingNotify) {
        // A new layout may put the held keys on other key codes (or Num Lock on another bit).
        XRefreshKeyboardMapping(&event.xmapping);
        if (event.xmapping.request != MappingPointer)
            updateGrabs();
        return;
    }
    if (event.type == KeyPress) {
        // A grab went off without its raw event before it: the press alone tells the key.
        const int keycode = static_cast<int>(event.xkey.keycode);
        const KeySym plain = XkbKeycodeToKeysym(m_display, static_cast<::KeyCode>(keycode), 0, 0);
        KeyEvent key;
        key.keyCode = XKeyMap::virtualKeyCode(plain).value_or(0x7F);
        hold(event, std::move(key));
        return;
    }
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie))
        return;
    if (cookie->evtype != XI_RawKeyPress && cookie->evtype != XI_RawKeyRelease) {
        XFreeEventData(m_display, cookie);
        return;
    }
    const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
    const int keycode = raw->detail;
    const bool down = cookie->evtype == XI_RawKeyPress;
    const int source = raw->sourceid;
    XFreeEventData(m_display, cookie);

    KeyEvent key = keyFromRaw(keycode, down, source);
    if (down && m_grabbedKeycodes.count(keycode)) {
        // The server sends a key's raw event just before the press its grab takes, in the same
        // pass: after one round trip the press is here if the grab went off. Then the key is
        // decided once, held; otherwise (other modifiers) it passes as any other key.
        XSync(m_display, False);
        XEvent press;
        int wanted = keycode;
        if (XCheckIfEvent(m_display, &press, isPressOfKeycode, reinterpret_cast<XPointer>(&wanted))) {
            hold(press, std::move(key));
            return;
        }
    }
    if (!m_enabled || !(m_mask & eventMaskBit(key.type)))
        return;
    enqueue({std::move(key), 0});
}

KeyEvent X11EventTap::keyFromRaw(int keycode, bool down, int sourceDevice)
{
    auto events = m_events.lock();
    const KeySym plain = XkbKeycodeToKeysym(m_display, static_cast<::KeyCode>(keycode), 0, 0);
    // Raw events carry no modifier state, and asking the server gives its state now, not at
    // this key: the tap follows the modifier keys itself, in event order.
    if (XKeyMap::isModifier(plain))
        trackModifier(plain, down);
    unsigned int consumed = 0;
    KeySym typed = NoSymbol;
    XkbLookupKeySym(m_display, static_cast<::KeyCode>(keycode), m_modifiers, &consumed, &typed);

    KeyEvent key;
    key.type = XKeyMap::isModifier(plain) ? EventType::flagsChanged : (down ? EventType::keyDown : EventType::keyUp);
    key.keyCode = XKeyMap::virtualKeyCode(plain).value_or(0x7F);
    key.flags = XKeyMap::flagsOf(m_modifiers);
    if (key.type != EventType::flagsChanged)
        key.unicode = XKeyMap::textOf(typed);
    if (events && sourceDevice == xtestDevice())
        key.sourceUserData = events->claimPosted(keycode, down);
    return key;
}

void X11EventTap::hold(const XEvent& press, KeyEvent key)
{
    // The grab saw the server's own modifier state at this key: it is the one to trust.
    unsigned int consumed = 0;
    KeySym typed = NoSymbol;
    XkbLookupKeySym(m_display, static_cast<::KeyCode>(press.xkey.keycode), press.xkey.state, &consumed, &typed);
    key.type = EventType::keyDown;
    key.flags = XKeyMap::flagsOf(press.xkey.state);
    key.unicode = XKeyMap::textOf(typed);

    if (!m_enabled || m_invalid) {
        answer(false);
        return;
    }
    const std::uint64_t id = m_nextHeldId++;
    bool swallow = false;
    {
        std::unique_lock lock(m_mutex);
        m_waitingFor = id;
        m_holding = true;
        m_gotAnswer = false;
        m_work.push_back({std::move(key), id});
        m_workReady.notify_all();
        m_answered.wait_for(lock, m_answerBound, [&] { return m_gotAnswer || m_invalid.load(); });
        m_waitingFor = 0;
        swallow = m_gotAnswer && m_swallow;
        if (!m_gotAnswer && !m_invalid) {
            // Too slow: the key goes to the application and the callback hears it was switched off.
            m_enabled = false;
            KeyEvent notice;
            notice.type = EventType::tapDisabledByTimeout;
            m_work.push_back({notice, 0});
            m_workReady.notify_all();
        }
    }
    answer(swallow);
    std::lock_guard lock(m_mutex);
    m_holding = false;
    m_answered.notify_all();
}

void X11EventTap::waitUntilNothingHeld(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    m_answered.wait_for(lock, bound, [&] { return !m_holding || m_invalid.load(); });
}

void X11EventTap::answer(bool swallow)
{
    if (swallow) {
        // Ending the grab at once (rather than at the key's release) keeps keys typed while this
        // one is still down going to the application; only its release follows there alone.
        XAllowEvents(m_display, AsyncKeyboard, CurrentTime);
        XUngrabKeyboard(m_display, CurrentTime);
    } else {
        XAllowEvents(m_display, ReplayKeyboard, CurrentTime);
    }
    XFlush(m_display);
}

void X11EventTap::trackModifier(unsigned long sym, bool down)
{
    unsigned int bit = 0;
    switch (sym) {
    case XK_Shift_L:
    case XK_Shift_R:
        bit = ShiftMask;
        break;
    case XK_Control_L:
    case XK_Control_R:
        bit = ControlMask;
        break;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        bit = Mod1Mask;
        break;
    case XK_Super_L:
    case XK_Super_R:
        bit = Mod4Mask;
        break;
    case XK_Caps_Lock:
        if (down)
            m_modifiers ^= LockMask;
        return;
    default:
        return;
    }
    m_modifiers = down ? (m_modifiers | bit) : (m_modifiers & ~bit);
}

// The session's XTest keyboard, whose keys are the synthetic ones.
int X11EventTap::xtestDevice()
{
    if (m_xtestDevice != 0)
        return m_xtestDevice;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(m_display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const std::string_view name = devices[i].name ? devices[i].name : "";
        if (devices[i].use == XISlaveKeyboard && name.find("XTEST") != std::string_view::npos)
            m_xtestDevice = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    if (m_xtestDevice == 0)
        m_xtestDevice = -1;
    return m_xtestDevice;
}

} // namespace veln::x11
