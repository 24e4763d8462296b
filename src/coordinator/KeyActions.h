// What the suggestion keys do, as the event tap hands them over: Tab takes a word and Right arrow
// the whole suggestion (once the focus has settled and only into the field and text the ghost was
// painted for), Esc dismisses it and arms the toggle back for a moment, the shortcut forces a
// prediction, and any other key hides the ghost and has the field read again. Owned by the
// coordinator; main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/Clock.h"
#include "base/MainLoop.h"
#include "capture/InputAction.h"
#include "capture/TypingContext.h"
#include "platform/AXValue.h"
#include "platform/KeyEvent.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace veln {

class FocusMonitor;
class GhostOverlayController;
class GhostPainter;
class InputController;
class NgramModel;
class PredictionPipeline;
class PredictionRecorder;
class SettingsStore;
struct CoordinatorServices;
struct Platform;

class KeyActions {
public:
    static constexpr Millis typingRereadDelay{10};
    // A field that still reads as before the key is read again after twice the wait before, up to
    // this wait: an application that applies keys late and tells nothing of it (a browser still
    // building its page's accessible tree, any application on a busy machine) is read once it has.
    static constexpr Millis typingRereadLongest{2560};
    static constexpr Millis acceptRereadDelay{100};
    static constexpr Millis toggleBackWindow{4000};
    // A held key grabs the keyboard for a moment, and some applications move their focus around
    // while it is held: acceptance waits this long at most for the focus to settle, looking again
    // at each step.
    static constexpr Millis acceptSettleBound{250};
    static constexpr Millis acceptSettleStep{15};

    KeyActions(const CoordinatorServices& services, PredictionPipeline& pipeline, GhostOverlayController& overlay,
               GhostPainter& painter, PredictionRecorder& recorder, InputController& input, FocusMonitor& monitor);
    KeyActions(const KeyActions&) = delete;
    KeyActions& operator=(const KeyActions&) = delete;

    // Each action of the event tap (InputController::onAction).
    void handleAction(InputAction action);
    // Hides the ghost and remembers its text as dismissed; `armToggle` lets the toggle key bring
    // it back for a moment.
    void dismissGhost(bool armToggle);
    void forcePredict();
    void armToggleBack();
    void disarmToggleBack();

    // Pieces between space, line feed and tab that are not empty.
    static std::size_t wordCount(std::string_view text);
    // The system-wide focused element read afresh; null when there is none.
    AXElement liveFocusedElement();
    // The live focus is a secure field or another field than `element`.
    bool focusDrifted(const AXElement& element);

private:
    struct Validated {
        std::string suggestion;
        AXElement element;
    };
    // With `unsettled` given, a live focus elsewhere sets it and refuses quietly (the caller looks
    // again later) instead of hiding the ghost.
    std::optional<Validated> validatedAccept(std::string_view caller, bool* unsettled = nullptr);
    void accept(bool wholeSuggestion);
    void tryAccept(bool wholeSuggestion, SteadyTime settleBy);
    void forcePredictOnceSettled(SteadyTime settleBy);
    // The key held for what could not be done goes to the application, as if never held.
    void handBackHeldKey();
    // Ends a pending look at a settling focus; its held key goes to the application.
    void cancelRetry();
    bool insertNeedsKeystrokes() const;
    void handleTyping();
    void rereadTyping(Millis waited);
    void rereadAfter(Millis delay);

    MainLoop& m_loop;
    Platform& m_platform;
    SettingsStore& m_settings;
    NgramModel& m_ngram;
    PredictionPipeline& m_pipeline;
    GhostOverlayController& m_overlay;
    GhostPainter& m_painter;
    PredictionRecorder& m_recorder;
    InputController& m_input;
    FocusMonitor& m_monitor;

    std::optional<Timer> m_toggleArm;
    // The re-read after the last key typed, and what the field read as before that key.
    std::optional<Timer> m_typingReread;
    std::shared_ptr<const TypingContext> m_readBeforeKey;
    // The next look at a focus that was elsewhere (acceptance or a forced prediction).
    std::optional<Timer> m_acceptRetry;
    // The key the pending acceptance or forced prediction holds (nothing when none, or when the
    // action came without a key).
    std::optional<KeyEvent> m_heldKey;

    // Last: the re-reads and the looks at a settling focus do nothing once it is gone.
    AliveToken m_alive;
};

} // namespace veln
