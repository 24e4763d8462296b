// The input-method engine "veln" on the session's IBus bus, served by this process: IBus hands it
// every key of the focused application before the application sees it, with the text around the
// caret, and it draws the ghost as grey preedit text and commits accepted words. The engine and its
// bus connection live on a thread of their own with its own GLib context, so that a key's answer
// never waits for main; the handlers run on that thread, the public calls are safe from any thread.
#pragma once

#include "platform/Geometry.h"
#include "platform/KeyEvent.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct _GMainContext;
struct _GMainLoop;
struct _IBusBus;
struct _IBusEngine;
struct _IBusFactory;
struct _IBusText;

namespace veln::ibus {

// What the engine knows of the focused field.
struct InputField {
    // Text before the caret and after it (at most 80 characters), UTF-8; both empty in a secure field.
    std::string leftText;
    std::string rightText;
    // A password, a PIN, a private or a masked field: it gets no suggestion and its text stays here.
    bool secure = false;
    // Who the application's input context said it is ("gtk3-im:gedit", "QIBusInputContext", ...).
    std::string client;

    // Whether the client draws a preedit in the colour the engine gives it. Qt draws it in the
    // text's own colour, where a ghost would look typed.
    bool drawsPreeditColour() const { return !client.starts_with(qtClient); }

    // Whether the client is a browser (or another Gecko or Chromium program): these commit the
    // text being composed themselves when they reset the input method (a click, a script moving the
    // caret, a form sent), whatever the engine's preedit mode says, so a ghost shown as preedit can
    // become the user's text.
    bool commitsPreeditOnReset() const;
    // Whether the client's application handles Tab before its input method sees it.
    bool keepsTabFromInputMethod() const;

    static constexpr std::string_view qtClient = "QIBusInputContext";

    bool operator==(const InputField&) const = default;
};

class IBusInputMethod {
public:
    // Answers true to consume the key (the application never sees it). One key at a time.
    using KeyHandler = std::function<bool(const KeyEvent& keyDown)>;

    static constexpr std::string_view engineName = "veln";
    static constexpr std::string_view componentName = "org.freedesktop.IBus.Veln";
    // Text in the ghost's grey, as RGB.
    static constexpr unsigned ghostColour = 0x8C8C8F;
    static constexpr std::size_t rightTextLimit = 80;

    // Connects to the session's IBus daemon (IBUS_ADDRESS, or the address the session's daemon
    // published) and registers the engine there, making it the daemon's engine again where the
    // user's current input source is Veln; nothing when no daemon answers.
    static std::unique_ptr<IBusInputMethod> connect();
    ~IBusInputMethod();
    IBusInputMethod(const IBusInputMethod&) = delete;
    IBusInputMethod& operator=(const IBusInputMethod&) = delete;

    // Without a key handler every key passes.
    void setKeyHandler(KeyHandler handler);
    // Told true when the engine starts serving an application's field, false when it stops.
    void setFocusHandler(std::function<void(bool focused)> handler);
    // Told each new reading of the focused field.
    void setFieldHandler(std::function<void(const InputField&)> handler);

    // Whether the engine serves the focused field now: it has the field's focus, and the field's keys
    // come through it. Some toolkits' modules take the focus but hand the engine no key (GTK 4's and
    // Firefox's, where the daemon owns no name on their session bus): such a field keeps the
    // desktop's own key tap and panel.
    bool focused() const { return m_focused.load(); }
    // Whether an application's field has the engine's focus, its keys seen or not.
    bool inField() const { return m_inField.load(); }
    // Whether this engine is IBus's engine for every application now: the user's current input
    // source is "Veln" (the desktop makes the source the user switches to IBus's engine). Followed
    // from the daemon's own announcements; false once the daemon is gone.
    bool isCurrentInputSource() const { return m_current.load(); }
    // Changes each time another field takes the engine's focus.
    unsigned focusSerial() const { return m_focusSerial.load(); }
    InputField field() const;
    // The caret's rectangle as the focused field's client last told it (screen coordinates from the
    // top left, as the client measured it: GTK 4 and Wayland clients tell it wrong or not at all).
    std::optional<Rect> cursorRect() const;

    // Shows `text` as grey preedit at the caret, the caret staying before it; nothing when no field
    // has the engine's focus or the field is secure.
    void showGhost(std::string text);
    // The ghost the focused field shows as its preedit now; empty when it shows none.
    std::string ghostText() const;
    void hideGhost();
    // Puts `text` into the focused field, then clears the preedit. In this order: clearing first
    // makes a browser's next surrounding-text request fail, after which it sends none for the field.
    void commit(std::string text);

    // Gives the application a key-down the key handler consumed, after all: the oldest consumed
    // press with this key code and these modifiers is forwarded to the client it came from, with
    // its release. False when the engine holds no such press.
    bool handBack(const KeyEvent& keyDown);

    // Runs `work` on the engine's thread after everything asked before it (tests use it as a fence).
    void runOnEngineThread(std::function<void()> work);

    // Engine callbacks (engine thread).
    // `keycode`: the key's hardware code, kept to hand a consumed key back as it came.
    bool keyPressed(_IBusEngine* engine, unsigned keyval, unsigned state, unsigned keycode = 0);
    // `context`: the input context's object path, where IBus tells it (one engine moves between
    // the contexts of every application).
    void focusIn(_IBusEngine* engine, std::string_view client = {}, std::string_view context = {});
    void focusOut(_IBusEngine* engine);
    void surroundingText(_IBusEngine* engine, _IBusText* text, unsigned cursor);
    void contentType(_IBusEngine* engine, unsigned purpose, unsigned hints);
    // `capabilities`: the client's IBusCapabilite flags, told at each focus and when they change.
    void capabilities(_IBusEngine* engine, unsigned capabilities);
    void cursorLocation(_IBusEngine* engine, int x, int y, int width, int height);
    void reset(_IBusEngine* engine);
    void destroyed(_IBusEngine* engine);
    void enabled(_IBusEngine* engine, bool on);
    // The daemon's engine for every application is now the one of this name (empty: none).
    void globalEngine(std::string_view name);

private:
    IBusInputMethod() = default;
    bool open();
    void publishField();
    bool focusedFieldIsSecure();
    void tellFocus(bool focused);
    void updateFocus();
    void clearPreedit();
    void setGhostShown(std::string text);
    void echoPassedKey(const KeyEvent& key, unsigned keyval);

    std::thread m_thread;
    _GMainContext* m_context = nullptr;
    _GMainLoop* m_loop = nullptr;

    // Engine thread's own.
    _IBusBus* m_bus = nullptr;
    _IBusFactory* m_factory = nullptr;
    _IBusEngine* m_engine = nullptr; // the focused one
    // What each engine was told of its client's field; IBus may tell it before or after the focus.
    struct FieldState {
        std::string text;
        unsigned cursor = 0;
        bool textTold = false; // the client told `text` since the focus came
        unsigned purpose = 0;
        unsigned hints = 0;
        bool enabled = false;
        std::string client;
        std::optional<Rect> caretRect;
        std::string context; // the input context the engine serves now
        // The field as it was before each key the engine passed and echoed since the client's last
        // text, oldest first: a text the client tells late matches one of them.
        struct Snapshot {
            std::string text;
            unsigned cursor = 0;
            bool operator==(const Snapshot&) const = default;
        };
        static constexpr std::size_t behindLimit = 64;
        std::vector<Snapshot> behind;
    };
    std::map<_IBusEngine*, FieldState> m_fields;
    // The input contexts whose keys came through the engine.
    std::set<std::string> m_contextsWithKeys;
    bool m_ghostShown = false;
    unsigned m_consumedKeyval = 0; // its release is consumed as well
    // The presses the key handler consumed lately, oldest first, to hand back if asked (any thread,
    // under m_mutex).
    struct ConsumedPress {
        std::int64_t keyCode = 0;
        std::uint64_t modifiers = 0;
        _IBusEngine* engine = nullptr;
        std::string context;
        unsigned keyval = 0;
        unsigned keycode = 0;
        unsigned state = 0;
    };
    static constexpr std::size_t consumedLimit = 16;
    std::vector<ConsumedPress> m_consumedPresses;

    std::atomic<bool> m_focused{false};
    std::atomic<bool> m_inField{false};
    std::atomic<bool> m_current{false};
    std::atomic<unsigned> m_focusSerial{0};
    mutable std::mutex m_mutex;
    InputField m_field;
    std::optional<Rect> m_cursor;
    std::string m_ghostText;
    std::shared_ptr<const KeyHandler> m_keyHandler;
    std::shared_ptr<const std::function<void(bool)>> m_focusHandler;
    std::shared_ptr<const std::function<void(const InputField&)>> m_fieldHandler;
};

} // namespace veln::ibus
