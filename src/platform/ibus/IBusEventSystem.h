// The desktop's keyboard event stream with the input method as a second source of keys: while the
// engine serves the focused field, its keys reach the taps' callbacks through the engine (decided
// there, consumed or passed to the application) and the wrapped stream's own view of those keys is
// passed on undecided, so that no key is handled twice; the wrapped stream is told to stand aside
// (hold no keys) meanwhile. A key the wrapped stream holds back all the same (Tab, where the
// application keeps it from its input method) is decided there, and the engine passes it undecided
// should the application hand it on after all: each key is decided once. Text typed by this
// program while the engine serves the field is committed by the engine instead of typed. Where the
// engine is the only way to the session's keys (a Wayland session), the keys' access is the user's
// choice of "Veln" as the input source. Safe from any thread, like the stream it wraps.
#pragma once

#include "platform/EventSystem.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace veln::ibus {

class IBusInputMethod;

class IBusEventSystem final : public EventSystem {
public:
    // `standAside` is told true while the engine serves the focused field, false after (from the
    // engine's thread). `keysOnlyThroughEngine`: the wrapped stream sees none of the session's
    // applications' keys.
    IBusEventSystem(std::shared_ptr<EventSystem> inner, std::shared_ptr<IBusInputMethod> inputMethod,
                    std::function<void(bool)> standAside = {}, bool keysOnlyThroughEngine = false);
    ~IBusEventSystem() override;

    std::shared_ptr<EventTap> createTap(TapLocation location, TapPlacement placement, TapOptions options,
                                        std::uint64_t eventMask, TapCallback callback) override;
    std::optional<KeyEvent> createKeyboardEvent(EventSourceState source, std::int64_t keyCode,
                                                bool keyDown) override;
    void post(TapLocation location, const KeyEvent& event) override;
    // A key the engine consumed goes back through the engine, to the client that sent it; one the
    // wrapped stream held, through that stream.
    bool handBack(const KeyEvent& keyDown) override;
    bool listenAccessGranted() override;
    bool requestListenAccess() override;

    // How long a held key the wrapped stream decided and passed may take to reach the engine.
    static constexpr std::chrono::milliseconds decidedKeyBound{1000};

private:
    // The held keys the wrapped stream decided and let through to the application, oldest first:
    // should the application hand one to its input method, the engine lets it pass undecided.
    class DecidedKeys {
    public:
        void passed(const KeyEvent& keyDown);
        // True, once, for a key-down the wrapped stream decided and passed lately.
        bool take(const KeyEvent& keyDown);

    private:
        struct Passed {
            std::int64_t keyCode = 0;
            std::uint64_t modifiers = 0;
            std::chrono::steady_clock::time_point at;
        };
        std::mutex m_mutex;
        std::vector<Passed> m_passed;
    };

    std::shared_ptr<EventSystem> m_inner;
    std::shared_ptr<IBusInputMethod> m_inputMethod;
    bool m_keysOnlyThroughEngine = false;
    std::shared_ptr<DecidedKeys> m_decided = std::make_shared<DecidedKeys>();
};

} // namespace veln::ibus
