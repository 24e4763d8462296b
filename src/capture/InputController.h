// Owns the system-wide keyboard event tap. Every key-down passes through it on its own thread
// ("app.tarno.eventtap"), where the key table turns it into an InputAction and decides whether the
// key is swallowed (suggestion keys) or passes to the application; each action then reaches the main
// loop, in key order, through onAction. The tap thread shares exactly three values with main, each
// behind its own lock and never two locks at once. Owned by the coordinator; built, configured and
// destroyed on main (destroying it stops and joins the tap thread).
#pragma once

#include "base/AliveToken.h"
#include "base/MainLoop.h"
#include "capture/InputAction.h"
#include "platform/EventSystem.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace veln {

class InputController {
public:
    using ActionHandler = std::function<void(InputAction)>;

    // The force-predict shortcut; code -1 matches no key.
    struct ForceShortcut {
        std::int64_t code = -1;
        std::uint64_t mods = 0;
        bool operator==(const ForceShortcut&) const = default;
    };

    // Linux keeps 15 bytes of it ("app.tarno.event").
    static constexpr std::string_view threadName = "app.tarno.eventtap";

    InputController();
    ~InputController();
    InputController(const InputController&) = delete;
    InputController& operator=(const InputController&) = delete;

    // Receives every action on the main loop. Set once, before start().
    ActionHandler onAction;

    // Starts the tap thread once; later calls do nothing.
    void start();

    // The three values shared with the tap thread (main side).
    void setVisible(bool visible);
    bool visible() const;
    void setForceShortcut(ForceShortcut shortcut);
    ForceShortcut forceShortcut() const;
    void setCanToggleBack(bool armed);
    bool canToggleBack() const;

    // The key-down the tap swallowed for the action onAction is handling now; nothing for a key that
    // passed, or outside onAction. Main.
    const std::optional<KeyEvent>& actionKey() const { return m_actionKey; }
    // The key-down that passed to the application as typing, for the action onAction is handling
    // now; nothing for a swallowed key, or outside onAction. Main.
    const std::optional<KeyEvent>& typedKey() const { return m_typedKey; }
    // Gives a swallowed key to the focused application after all, once, as the user typed it (its
    // press and release), marked as this program's own so that no tap takes it again. For a key
    // that was held to act on and then could not. Main.
    void handBack(const KeyEvent& keyDown);

    // True once start() ran, whether or not the tap could be made.
    bool started() const { return m_thread.has_value(); }
    // Whether the tap exists (false before it is made and after creation failed).
    bool tapCreated() const;
    // The tap thread's name as the system reports it; nothing before start().
    std::optional<std::string> tapThreadName() const;

private:
    void runLoop();
    std::optional<KeyEvent> onTapEvent(const KeyEvent& event);
    bool decide(const KeyEvent& event, std::uint64_t modBits);
    // Tells the tap to hold the shortcut while it can act (main or the tap thread at start).
    void updateHeldShortcut();

    mutable std::mutex m_visibleLock;
    bool m_visible = false;
    mutable std::mutex m_forceLock;
    ForceShortcut m_forceSC;
    mutable std::mutex m_toggleLock;
    bool m_canToggleBack = false;

    // Tap ownership between the tap thread and the destructor.
    mutable std::mutex m_tapLock;
    std::shared_ptr<EventTap> m_tap;
    bool m_stopping = false;

    std::shared_ptr<EventSystem> m_events;
    // Set before the thread starts and never written again, so the tap thread may use it.
    MainLoop::Poster m_main;
    std::optional<std::thread> m_thread;
    std::optional<KeyEvent> m_actionKey; // main
    std::optional<KeyEvent> m_typedKey;  // main
    // Last: actions queued on main are guarded by it, so none runs after the controller is gone.
    AliveToken m_alive;
};

} // namespace veln
