#include "capture/InputController.h"

#include "base/DebugLog.h"
#include "base/MainLoop.h"
#include "base/ThreadName.h"
#include "capture/TextInserter.h"
#include "platform/Platform.h"
#include "platform/SystemLog.h"

#include <cstdio>

namespace veln {

namespace {
constexpr std::int64_t tabKey = 48;
constexpr std::int64_t escKey = 53;
constexpr std::int64_t rightArrowKey = 124;
constexpr std::uint64_t modifierMask = 0x1E0000;
constexpr std::chrono::milliseconds handBackWait{100};
} // namespace

InputController::InputController() = default;

InputController::~InputController()
{
    {
        std::lock_guard lock(m_tapLock);
        m_stopping = true;
        if (m_tap)
            m_tap->invalidate();
    }
    if (m_thread && m_thread->joinable())
        m_thread->join();
}

void InputController::start()
{
    if (m_thread)
        return;
    m_events = Platform::current().events;
    m_main = MainLoop::main().poster();
    m_thread.emplace([this] {
        // Checked: a refused name would leave the thread unnamed in debuggers and /proc.
        if (!ThreadName::setCurrent(threadName))
            tarnoLog(LogLevel::error, "event tap thread could not be named", LogPrivacy::publicText);
        runLoop();
    });
}

void InputController::runLoop()
{
    auto tap = m_events->createTap(TapLocation::session, TapPlacement::headInsert, TapOptions::active,
                                   eventMaskBit(EventType::keyDown),
                                   [this](const KeyEvent& event) { return onTapEvent(event); });
    if (!tap) {
        tarnoLog(LogLevel::error, "event tap creation FAILED — Input Monitoring not granted?", LogPrivacy::publicText);
        std::fputs("TARNO_TAP: creation FAILED — Input Monitoring not granted?\n", stderr);
        return;
    }
    tarnoLog(LogLevel::info, "event tap created OK on background thread", LogPrivacy::publicText);
    std::fputs("TARNO_TAP: created OK\n", stderr);
    {
        std::lock_guard lock(m_tapLock);
        if (m_stopping)
            return;
        m_tap = tap;
    }
    updateHeldShortcut();
    tap->setEnabled(true);
    tap->run();
}

std::optional<KeyEvent> InputController::onTapEvent(const KeyEvent& event)
{
    if (event.type == EventType::tapDisabledByTimeout || event.type == EventType::tapDisabledByUserInput) {
        std::lock_guard lock(m_tapLock);
        if (m_tap)
            m_tap->setEnabled(true);
        return event;
    }
    if (event.type == EventType::keyDown && event.sourceUserData != TextInserter::ownEventTag) {
        if (decide(event, event.flags & modifierMask))
            return std::nullopt;
    }
    return event;
}

bool InputController::decide(const KeyEvent& event, std::uint64_t modBits)
{
    const std::int64_t keyCode = event.keyCode;
    const ForceShortcut sc = forceShortcut();
    const bool toggle = canToggleBack();
    InputAction action = InputAction::typing;
    bool swallow = true;
    {
        std::lock_guard lock(m_visibleLock);
        const bool isShortcut = keyCode == sc.code && modBits == sc.mods;
        if (event.delivered) {
            // A key the tap could not hold has reached the application: it typed there.
            action = InputAction::typing;
        } else if (isShortcut && m_visible) {
            action = InputAction::dismiss;
        } else if (isShortcut && (modBits != 0 || toggle)) {
            action = InputAction::forcePredict;
        } else if (isShortcut || !m_visible || modBits != 0) {
            action = InputAction::typing;
        } else if (keyCode == tabKey) {
            action = InputAction::acceptWord;
        } else if (keyCode == escKey) {
            action = InputAction::dismiss;
        } else if (keyCode == rightArrowKey) {
            action = InputAction::acceptFull;
        } else {
            action = InputAction::typing;
        }
        if (action == InputAction::typing) {
            // A second key before main reacts must also count as typing.
            swallow = false;
            m_visible = false;
        }
    }
    m_main.post(m_alive.guard([this, action, swallow, key = event] {
        if (swallow)
            m_actionKey = key;
        else
            m_typedKey = key;
        if (onAction)
            onAction(action);
        m_actionKey.reset();
        m_typedKey.reset();
    }));
    return swallow;
}

void InputController::handBack(const KeyEvent& keyDown)
{
    const auto events = m_events ? m_events : Platform::current().events;
    if (!events)
        return;
    std::shared_ptr<EventTap> tap;
    {
        std::lock_guard lock(m_tapLock);
        tap = m_tap;
    }
    // Main may refuse before the tap has let go of the very press it hands back.
    if (tap)
        tap->waitUntilNothingHeld(handBackWait);
    KeyEvent event = keyDown;
    event.sourceUserData = TextInserter::ownEventTag;
    if (events->handBack(event))
        return;
    for (const EventType type : {EventType::keyDown, EventType::keyUp}) {
        event.type = type;
        events->post(TapLocation::session, event);
    }
}

void InputController::setVisible(bool visible)
{
    {
        std::lock_guard lock(m_visibleLock);
        m_visible = visible;
    }
    updateHeldShortcut();
}

bool InputController::visible() const
{
    std::lock_guard lock(m_visibleLock);
    return m_visible;
}

void InputController::setForceShortcut(ForceShortcut shortcut)
{
    {
        std::lock_guard lock(m_forceLock);
        m_forceSC = shortcut;
    }
    updateHeldShortcut();
}

void InputController::updateHeldShortcut()
{
    // Read under the tap's lock, so that an older state never overwrites a newer one. The values
    // are read one lock at a time inside it; nothing takes the tap's lock inside theirs.
    std::lock_guard lock(m_tapLock);
    if (!m_tap)
        return;
    const ForceShortcut sc = forceShortcut();
    // A desktop that holds keys back one by one disturbs the application at each held press (the
    // keyboard is grabbed while the tap decides): the shortcut without modifiers is held only while
    // the key table can swallow it, that is with a ghost on screen or toggle-back armed.
    const bool canAct = sc.mods != 0 || canToggleBack() || visible();
    if (canAct)
        m_tap->holdKey(sc.code, sc.mods);
    else
        m_tap->holdKey(-1, 0);
}

InputController::ForceShortcut InputController::forceShortcut() const
{
    std::lock_guard lock(m_forceLock);
    return m_forceSC;
}

void InputController::setCanToggleBack(bool armed)
{
    {
        std::lock_guard lock(m_toggleLock);
        m_canToggleBack = armed;
    }
    updateHeldShortcut();
}

bool InputController::canToggleBack() const
{
    std::lock_guard lock(m_toggleLock);
    return m_canToggleBack;
}

bool InputController::tapCreated() const
{
    std::lock_guard lock(m_tapLock);
    return m_tap != nullptr;
}

std::optional<std::string> InputController::tapThreadName() const
{
    if (!m_thread)
        return std::nullopt;
    std::string name = ThreadName::of(const_cast<std::thread&>(*m_thread));
    if (name.empty())
        return std::nullopt;
    return name;
}

} // namespace veln
