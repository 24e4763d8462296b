#include "platform/x11/X11EventSystem.h"

#include "platform/x11/XKeyMap.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace veln::x11 {

namespace {

// Posted keys the taps never saw (no tap, or the session dropped them) are forgotten after this many.
constexpr std::size_t maxRemembered = 256;

class X11EventTap final : public EventTap {
public:
    X11EventTap(std::weak_ptr<X11EventSystem> events, Display* display, int xinputOpcode, std::uint64_t mask,
                EventSystem::TapCallback callback)
        : m_events(std::move(events))
        , m_display(display)
        , m_opcode(xinputOpcode)
        , m_mask(mask)
        , m_callback(std::move(callback))
        , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        XkbStateRec state{};
        XkbGetState(m_display, XkbUseCoreKbd, &state);
        m_modifiers = state.locked_mods | state.base_mods;
    }

    ~X11EventTap() override
    {
        XCloseDisplay(m_display);
        ::close(m_wake);
    }

    void setEnabled(bool enabled) override { m_enabled = enabled; }
    bool isEnabled() const override { return m_enabled; }

    void invalidate() override
    {
        m_invalid = true;
        const std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
    }

    void run() override
    {
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake, POLLIN, 0}};
        while (!m_invalid) {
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
    }

private:
    void handle(XEvent& event)
    {
        XGenericEventCookie* cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_opcode || !XGetEventData(m_display, cookie))
            return;
        if (cookie->evtype == XI_RawKeyPress || cookie->evtype == XI_RawKeyRelease) {
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            deliver(raw->detail, cookie->evtype == XI_RawKeyPress, raw->sourceid);
        }
        XFreeEventData(m_display, cookie);
    }

    void deliver(int keycode, bool down, int sourceDevice)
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
        if (!m_enabled || !(m_mask & eventMaskBit(key.type)))
            return;
        m_callback(key);
    }

    void trackModifier(KeySym sym, bool down)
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
    int xtestDevice()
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

    std::weak_ptr<X11EventSystem> m_events;
    Display* m_display;
    int m_opcode;
    std::uint64_t m_mask;
    EventSystem::TapCallback m_callback;
    std::atomic<bool> m_enabled{true};
    std::atomic<bool> m_invalid{false};
    int m_wake;
    int m_xtestDevice = 0;
    unsigned int m_modifiers = 0; // tap thread
};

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
    return std::shared_ptr<X11EventSystem>(new X11EventSystem(display));
}

X11EventSystem::~X11EventSystem()
{
    m_typer.reset();
    XCloseDisplay(m_display);
}

std::shared_ptr<EventTap> X11EventSystem::createTap(TapLocation, TapPlacement, TapOptions, std::uint64_t eventMask,
                                                    TapCallback callback)
{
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
    // The tap needs the system only to tell its own keys: it must not keep it alive.
    return std::make_shared<X11EventTap>(weak_from_this(), display, opcode, eventMask, std::move(callback));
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
