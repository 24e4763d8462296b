// An application's side of IBus for tests: one input context on the test session's daemon with the
// engine "veln" selected, that sends keys and the text around the caret as a toolkit would and
// records, in order, what the engine sends back (commits and preedit changes). Test thread only;
// the engine's answers are collected by pumping the client's own GLib context.
#pragma once

#include <ibus.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace veln::test {

class InputContextClient {
public:
    struct Preedit {
        std::string text;
        unsigned cursor = 0;
        bool visible = false;
        // Foreground colour attributes: (RGB, start, end) in characters.
        std::vector<std::tuple<unsigned, unsigned, unsigned>> foregrounds;
    };

    // `purpose`, `hints`: the field's content type (IBusInputPurpose, IBusInputHints).
    // `engineAsksForText`: wait until the engine asked for the text around the caret (Veln's does).
    // `name`: who the context says it is (toolkits name themselves, "QIBusInputContext" for Qt).
    InputContextClient(const std::string& address, unsigned purpose = IBUS_INPUT_PURPOSE_FREE_FORM,
                       unsigned hints = IBUS_INPUT_HINT_NONE, bool engineAsksForText = true,
                       const std::string& name = "test");
    ~InputContextClient();
    InputContextClient(const InputContextClient&) = delete;
    InputContextClient& operator=(const InputContextClient&) = delete;

    // Empty when the context is made, focused and served by the engine; the reason otherwise.
    const std::string& failure() const { return m_failure; }

    // Presses and releases a key; answers whether the engine consumed the press (the application
    // would not see it). `releaseConsumed` gets whether it consumed the release too.
    bool press(unsigned keyval, unsigned state = 0, bool* releaseConsumed = nullptr);
    void setSurroundingText(const std::string& text, unsigned cursor);
    // The caret's rectangle, from the screen's top left.
    void setCursorLocation(int x, int y, int width, int height);
    void focusOut();
    void focusIn();
    // IBusCapabilite flags; the context starts with preedit, focus and the text around the caret.
    void setCapabilities(unsigned capabilities);
    static constexpr unsigned initialCapabilities =
        IBUS_CAP_PREEDIT_TEXT | IBUS_CAP_FOCUS | IBUS_CAP_SURROUNDING_TEXT;

    // Takes in everything the daemon sent so far (a round trip, then what it brought) and forgets it.
    void settle();
    // Pumps the client's context until `done` holds; false after `timeout`.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // What the engine sent, in order: "commit:<text>", "preedit:<text>" ("preedit:" when hidden) and
    // keys it handed back, "forward:<key name>" ("forward-release:<key name>" for a release).
    std::vector<std::string> events;
    Preedit preedit;

private:
    static void onCommit(IBusInputContext*, IBusText* text, gpointer self);
    static void onPreedit(IBusInputContext*, IBusText* text, guint cursor, gboolean visible, gpointer self);
    static void onHidePreedit(IBusInputContext*, gpointer self);
    static void onForward(IBusInputContext*, guint keyval, guint keycode, guint state, gpointer self);

    GMainContext* m_main = nullptr;
    GDBusConnection* m_connection = nullptr;
    IBusInputContext* m_context = nullptr;
    std::string m_failure;
};

} // namespace veln::test
