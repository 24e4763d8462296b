// The desktop's keyboard event stream with the input method as a second source of keys: while the
// engine serves the focused field, its keys reach the taps' callbacks through the engine (decided
// there, consumed or passed to the application) and the wrapped stream's own view of those keys is
// passed on undecided, so that no key is handled twice; the wrapped stream is told to stand aside
// (hold no keys) meanwhile. Text typed by this program while the engine serves the field is
// committed by the engine instead of typed. Where the engine is the only way to the session's keys
// (a Wayland session), the keys' access is the user's choice of "Veln" as the input source. Safe
// from any thread, like the stream it wraps.
#pragma once

#include "platform/EventSystem.h"

#include <functional>
#include <memory>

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
    // A key the engine consumed goes back through the engine, to the client that sent it.
    bool handBack(const KeyEvent& keyDown) override;
    bool listenAccessGranted() override;
    bool requestListenAccess() override;

private:
    std::shared_ptr<EventSystem> m_inner;
    std::shared_ptr<IBusInputMethod> m_inputMethod;
    bool m_keysOnlyThroughEngine = false;
};

} // namespace veln::ibus
