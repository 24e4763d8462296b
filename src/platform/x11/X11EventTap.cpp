#include "platform/x11/X11EventTap.h"

#include "platform/x11/X11EventSystem.h"
#include "platform/x11/XKeyMap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <algorithm>
#include <string_view>
#include <utility>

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
    if (m_guard.joinable())
        m_guard.join();
    XCloseDisplay(m_display);
    ::close(m_wake);
}

void X11EventTap::invalidate()
{
    m_invalid = true;
    {
        std::lock_guard lock(m_mutex);
        m_guardWake.notify_all();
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

void X11EventTap::holdTabAside(bool held)
{
    m_holdTabAside = held;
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
    m_guard = std::thread([this] { guard(); });
    listen();
    {
        std::lock_guard lock(m_mutex);
        m_stopGuard = true;
        m_guardWake.notify_all();
    }
    m_guard.join();
}

bool X11EventTap::call(const KeyEvent& event)
{
    {
        std::lock_guard lock(m_mutex);
        m_callbackSince = Clock::now();
        // A guard that has gone idle learns that a callback runs; while keys come it keeps watching.
        if (m_guardIdle)
            m_guardWake.notify_all();
    }
    const bool swallow = !m_callback(event).has_value();
    bool timedOut = false;
    {
        std::lock_guard lock(m_mutex);
        m_callbackSince.reset();
        m_lastCallback = Clock::now();
        timedOut = std::exchange(m_timedOut, false);
    }
    if (timedOut) {
        KeyEvent notice;
        notice.type = EventType::tapDisabledByTimeout;
        call(notice);
    }
    return swallow;
}

void X11EventTap::listen()
{
    pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake, POLLIN, 0}};
    updateGrabs();
    while (!m_invalid) {
        while (!m_invalid && XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            handle(event);
        }
        // After the keys already here: one who waits for the change knows they have been heard.
        // Its round trip may read more events, which the next pass takes.
        std::uint64_t wakes = 0;
        if (::read(m_wake, &wakes, sizeof wakes) > 0) {
            updateGrabs();
            continue;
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

void X11EventTap::guard()
{
    // How often the guard looks at a running callback, and how long it keeps looking after the last.
    const auto look = std::max<Clock::duration>(m_answerBound / 4, std::chrono::milliseconds(1));
    constexpr auto watchAfterKeys = std::chrono::seconds(2);
    std::unique_lock lock(m_mutex);
    while (!m_stopGuard) {
        const auto now = Clock::now();
        if (m_waitingFor != 0 && (m_invalid || now >= m_heldSince + m_answerBound)) {
            // Too slow, or stopping: the key goes to the application, and a slow callback hears
            // that the tap was switched off once it returns.
            m_waitingFor = 0;
            if (!m_invalid) {
                m_enabled = false;
                m_timedOut = true;
            }
            releaseFrozenKey();
        } else if (m_callbackSince && (m_invalid || now >= *m_callbackSince + m_answerBound)) {
            // A callback stuck past the bound answers no later key: one frozen for it meanwhile
            // goes to the application.
            releaseFrozenKey();
        }
        m_guardIdle = !m_callbackSince && m_waitingFor == 0 && now >= m_lastCallback + watchAfterKeys;
        if (m_guardIdle) {
            m_guardWake.wait(lock);
            continue;
        }
        auto until = now + look;
        if (m_waitingFor != 0)
            until = std::min(until, m_heldSince + m_answerBound);
        m_guardWake.wait_until(lock, until);
    }
}

void X11EventTap::releaseFrozenKey()
{
    // At most one grabbed press waits at a time (the keyboard is frozen behind it): this request
    // replays it, and the thread inside run() leaves every press it has released unanswered.
    m_releasedBefore = XNextRequest(m_display);
    XAllowEvents(m_display, ReplayKeyboard, CurrentTime);
    XFlush(m_display);
}

void X11EventTap::updateGrabs()
{
    const std::uint64_t asked = m_holdRequests.load();
    std::set<Grab> wanted;
    if (m_mayHold && (m_mask & eventMaskBit(EventType::keyDown))) {
        // Caps Lock and Num Lock change no key's meaning here, so each grab covers them too.
        const unsigned int numLock = numLockMaskOf(m_display);
        auto add = [&](KeySym keysym, unsigned int state) {
            const int keycode = XKeysymToKeycode(m_display, keysym);
            if (keycode == 0)
                return;
            for (unsigned int locks : {0u, static_cast<unsigned int>(LockMask), numLock, LockMask | numLock})
                wanted.insert({keycode, state | locks});
        };
        if (m_standAside) {
            if (m_holdTabAside)
                add(XK_Tab, 0);
        } else if (m_holdSuggestionKeys) {
            // With a modifier these keys are typing and pass anyway: only the plain presses are held.
            add(XK_Tab, 0);
            add(XK_Right, 0);
            add(XK_Escape, 0);
        }
        if (const auto code = m_heldKeyCode.load(); code >= 0 && !m_standAside) {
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
    // Not held: on its way to the application already, which the answer cannot change.
    key.delivered = true;
    call(key);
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
    key.heldBack = true;

    const std::uint64_t id = m_nextHeldId++;
    bool released = false;
    {
        std::lock_guard lock(m_mutex);
        released = press.xkey.serial < m_releasedBefore;
        if (!released && m_enabled && !m_invalid) {
            m_waitingFor = id;
            m_holding = true;
            m_heldSince = Clock::now();
            m_guardWake.notify_all();
        }
    }
    if (released) {
        // Released by the guard while a callback was stuck: the key is the application's already,
        // and the tap was too slow for it.
        if (m_enabled.exchange(false)) {
            KeyEvent notice;
            notice.type = EventType::tapDisabledByTimeout;
            call(notice);
        }
        return;
    }
    if (!m_enabled || m_invalid) {
        answer(false);
        return;
    }
    const bool swallow = call(key);
    {
        std::lock_guard lock(m_mutex);
        // Replayed by the guard after the bound: the key is the application's now.
        if (m_waitingFor != id) {
            m_holding = false;
            m_heldAnswered.notify_all();
            return;
        }
        m_waitingFor = 0;
    }
    answer(swallow);
    std::lock_guard lock(m_mutex);
    m_holding = false;
    m_heldAnswered.notify_all();
}

void X11EventTap::waitUntilNothingHeld(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    m_heldAnswered.wait_for(lock, bound, [&] { return !m_holding || m_invalid.load(); });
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
