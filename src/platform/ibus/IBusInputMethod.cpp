#include "platform/ibus/IBusInputMethod.h"

#include "platform/ibus/ChosenInputSource.h"
#include "platform/ibus/IBusKeys.h"
#include "platform/ibus/InputFieldPrivacy.h"

#include <ibus.h>

#include <algorithm>
#include <future>
#include <string>
#include <mutex>

namespace veln::ibus {

namespace {

struct VelnEngine {
    IBusEngine parent;
};

struct VelnEngineClass {
    IBusEngineClass parent;
};

// The engines IBus makes call back into the one input method of the process (engine thread).
std::atomic<IBusInputMethod*> g_host{nullptr};
IBusEngineClass* g_parentClass = nullptr;

gboolean onProcessKey(IBusEngine* engine, guint keyval, guint keycode, guint state)
{
    IBusInputMethod* host = g_host.load();
    return host && host->keyPressed(engine, keyval, state, keycode) ? TRUE : FALSE;
}

void onFocusIn(IBusEngine* engine)
{
    if (IBusInputMethod* host = g_host.load())
        host->focusIn(engine);
}

void onFocusOut(IBusEngine* engine)
{
    if (IBusInputMethod* host = g_host.load())
        host->focusOut(engine);
}

// With a focus id the engine learns which client it serves: IBus parks its engine on a client of its
// own ("fake") while no application's field has the focus, which is no field to serve.
void onFocusInId(IBusEngine* engine, const gchar* objectPath, const gchar* client)
{
    IBusInputMethod* host = g_host.load();
    if (!host)
        return;
    if (client && std::string_view(client) == "fake")
        host->focusOut(engine);
    else
        host->focusIn(engine, client ? std::string_view(client) : std::string_view(),
                      objectPath ? std::string_view(objectPath) : std::string_view());
}

void onFocusOutId(IBusEngine* engine, const gchar* objectPath)
{
    (void)objectPath;
    onFocusOut(engine);
}

void onDisable(IBusEngine* engine)
{
    if (IBusInputMethod* host = g_host.load())
        host->enabled(engine, false);
}

void onEnable(IBusEngine* engine)
{
    // Asking once tells the client to send the text around the caret from now on.
    ibus_engine_get_surrounding_text(engine, nullptr, nullptr, nullptr);
    if (IBusInputMethod* host = g_host.load())
        host->enabled(engine, true);
}

void onSurroundingText(IBusEngine* engine, IBusText* text, guint cursor, guint anchor)
{
    g_parentClass->set_surrounding_text(engine, text, cursor, anchor);
    if (IBusInputMethod* host = g_host.load())
        host->surroundingText(engine, text, cursor);
}

void onContentType(IBusEngine* engine, guint purpose, guint hints)
{
    if (IBusInputMethod* host = g_host.load())
        host->contentType(engine, purpose, hints);
}

void onCapabilities(IBusEngine* engine, guint capabilities)
{
    g_parentClass->set_capabilities(engine, capabilities);
    if (IBusInputMethod* host = g_host.load())
        host->capabilities(engine, capabilities);
}

void onCursorLocation(IBusEngine* engine, gint x, gint y, gint width, gint height)
{
    g_parentClass->set_cursor_location(engine, x, y, width, height);
    if (IBusInputMethod* host = g_host.load())
        host->cursorLocation(engine, x, y, width, height);
}

void onReset(IBusEngine* engine)
{
    if (IBusInputMethod* host = g_host.load())
        host->reset(engine);
}

void onDestroy(IBusObject* object)
{
    // A destroyed engine loses the focus it had.
    if (IBusInputMethod* host = g_host.load())
        host->destroyed(reinterpret_cast<IBusEngine*>(object));
    reinterpret_cast<IBusObjectClass*>(g_parentClass)->destroy(object);
}

void classInit(gpointer klass, gpointer)
{
    g_parentClass = static_cast<IBusEngineClass*>(g_type_class_peek_parent(klass));
    auto* engineClass = static_cast<IBusEngineClass*>(klass);
    engineClass->process_key_event = onProcessKey;
    engineClass->focus_in = onFocusIn;
    engineClass->focus_out = onFocusOut;
    engineClass->focus_in_id = onFocusInId;
    engineClass->focus_out_id = onFocusOutId;
    engineClass->enable = onEnable;
    engineClass->disable = onDisable;
    engineClass->set_surrounding_text = onSurroundingText;
    engineClass->set_content_type = onContentType;
    engineClass->set_cursor_location = onCursorLocation;
    engineClass->set_capabilities = onCapabilities;
    engineClass->reset = onReset;
    static_cast<IBusObjectClass*>(klass)->destroy = onDestroy;
}

GType engineType()
{
    static const GType type = g_type_register_static_simple(
        ibus_engine_get_type(), "VelnEngine", sizeof(VelnEngineClass), classInit, sizeof(VelnEngine), nullptr,
        static_cast<GTypeFlags>(0));
    return type;
}

IBusEngine* createEngine(IBusFactory* factory, const gchar* engineName, gpointer)
{
    if (std::string_view(engineName) != IBusInputMethod::engineName)
        return nullptr;
    static std::atomic<unsigned> next{1};
    const std::string path = "/org/freedesktop/IBus/Engine/Veln/" + std::to_string(next++);
    GDBusConnection* connection = ibus_service_get_connection(reinterpret_cast<IBusService*>(factory));
    return static_cast<IBusEngine*>(g_object_new(engineType(), "engine-name", engineName, "object-path",
                                                 path.c_str(), "connection", connection, "has-focus-id", TRUE,
                                                 nullptr));
}

// Character offsets of UTF-8 text, clamped to its length.
std::size_t byteOffset(const std::string& text, glong characters)
{
    const glong length = g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size()));
    const glong clamped = std::clamp<glong>(characters, 0, length);
    return static_cast<std::size_t>(g_utf8_offset_to_pointer(text.c_str(), clamped) - text.c_str());
}

void onGlobalEngineChanged(IBusBus*, const gchar* name, gpointer self)
{
    static_cast<IBusInputMethod*>(self)->globalEngine(name ? name : "");
}

void onGlobalEngineAnswer(GObject* bus, GAsyncResult* result, gpointer self)
{
    IBusEngineDesc* engine = ibus_bus_get_global_engine_async_finish(IBUS_BUS(bus), result, nullptr);
    const char* name = engine ? ibus_engine_desc_get_name(engine) : nullptr;
    static_cast<IBusInputMethod*>(self)->globalEngine(name ? name : "");
    if (engine)
        g_object_unref(engine);
}

void onBusDisconnected(IBusBus*, gpointer self)
{
    static_cast<IBusInputMethod*>(self)->globalEngine("");
}

gboolean runWork(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void deleteWork(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

} // namespace

namespace {

// The program a GTK client names itself after ("gtk3-im:firefox-esr"); empty for other toolkits.
std::string_view gtkProgram(std::string_view client)
{
    const auto colon = client.find(':');
    if (colon == std::string_view::npos || !client.starts_with("gtk"))
        return {};
    return client.substr(colon + 1);
}

} // namespace

bool InputField::commitsPreeditOnReset() const
{
    const std::string_view program = gtkProgram(client);
    if (program.empty())
        return false;
    for (const std::string_view browser : {"firefox", "thunderbird", "chromium", "chrome", "google-chrome", "brave"})
        if (program.starts_with(browser))
            return true;
    return false;
}

bool InputField::keepsTabFromInputMethod() const
{
    // GNOME Text Editor's source view takes Tab (to indent) before its text view hands the key to
    // the input method: the engine never sees it.
    return gtkProgram(client) == "gnome-text-editor";
}

std::unique_ptr<IBusInputMethod> IBusInputMethod::connect()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { ibus_init(); });
    auto method = std::unique_ptr<IBusInputMethod>(new IBusInputMethod);
    if (!method->open())
        return nullptr;
    return method;
}

bool IBusInputMethod::open()
{
    IBusInputMethod* none = nullptr;
    if (!g_host.compare_exchange_strong(none, this))
        return false; // one engine host per process
    m_context = g_main_context_new();
    m_loop = g_main_loop_new(m_context, FALSE);
    std::promise<bool> ready;
    auto answer = ready.get_future();
    m_thread = std::thread([this, &ready] {
        // The bus delivers its calls (the engines' among them) to the context current when it was made.
        g_main_context_push_thread_default(m_context);
        m_bus = ibus_bus_new();
        bool ok = ibus_bus_is_connected(m_bus);
        if (ok) {
            m_factory = ibus_factory_new(ibus_bus_get_connection(m_bus));
            g_object_ref_sink(m_factory);
            ibus_factory_add_engine(m_factory, std::string(engineName).c_str(), engineType());
            g_signal_connect_data(m_factory, "create-engine", reinterpret_cast<GCallback>(createEngine), nullptr,
                                  nullptr, static_cast<GConnectFlags>(0));
            IBusComponent* component = ibus_component_new(std::string(componentName).c_str(), "Veln",
                                                          "1.0", "", "", "", "", "veln");
            g_object_ref_sink(component);
            ibus_component_add_engine(
                component, ibus_engine_desc_new(std::string(engineName).c_str(), "Veln",
                                                "Predicts the next words as grey text at the caret", "", "", "",
                                                "", "default"));
            ok = ibus_bus_request_name(m_bus, std::string(componentName).c_str(), 0) != 0 &&
                 ibus_bus_register_component(m_bus, component);
            g_object_unref(component);
            // Followed before anything here changes it. The answer to the question comes before the
            // announcement of any change made after it was answered: the last word is the daemon's.
            if (ok) {
                ibus_bus_set_watch_ibus_signal(m_bus, TRUE);
                g_signal_connect(m_bus, "global-engine-changed", G_CALLBACK(onGlobalEngineChanged), this);
                g_signal_connect(m_bus, "disconnected", G_CALLBACK(onBusDisconnected), this);
                ibus_bus_get_global_engine_async(m_bus, -1, nullptr, onGlobalEngineAnswer, this);
            }
            // IBus forgets the engine when the process serving it ends, and the desktop does not pick
            // it again: a user whose current input source is Veln gets it back now. Any other source
            // the user chose (a layout, another input method) stays.
            if (ok && chosenEngine(readInputSourceSettings()) == engineName)
                ibus_bus_set_global_engine_async(m_bus, std::string(engineName).c_str(), -1, nullptr, nullptr,
                                                 nullptr);
        }
        ready.set_value(ok);
        if (ok)
            g_main_loop_run(m_loop);
        if (m_factory)
            g_object_unref(m_factory);
        m_factory = nullptr;
        if (m_bus) {
            ibus_object_destroy(reinterpret_cast<IBusObject*>(m_bus));
            g_object_unref(m_bus);
        }
        m_bus = nullptr;
        // Sources still queued (work posted during shutdown) are dropped with their data.
        while (g_main_context_iteration(m_context, FALSE)) {
        }
        g_main_context_pop_thread_default(m_context);
    });
    const bool ok = answer.get();
    if (!ok) {
        m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
        m_loop = nullptr;
        m_context = nullptr;
        g_host.store(nullptr);
    }
    return ok;
}

void IBusInputMethod::globalEngine(std::string_view name)
{
    m_current = name == engineName;
}

IBusInputMethod::~IBusInputMethod()
{
    if (!m_context)
        return;
    runOnEngineThread([this] { g_main_loop_quit(m_loop); });
    m_thread.join();
    g_host.store(nullptr);
    g_main_loop_unref(m_loop);
    g_main_context_unref(m_context);
}

void IBusInputMethod::runOnEngineThread(std::function<void()> work)
{
    g_main_context_invoke_full(m_context, G_PRIORITY_DEFAULT, runWork, new std::function<void()>(std::move(work)),
                               deleteWork);
}

void IBusInputMethod::setKeyHandler(KeyHandler handler)
{
    auto shared = handler ? std::make_shared<const KeyHandler>(std::move(handler)) : nullptr;
    std::lock_guard lock(m_mutex);
    m_keyHandler = std::move(shared);
}

void IBusInputMethod::setFocusHandler(std::function<void(bool)> handler)
{
    auto shared = handler ? std::make_shared<const std::function<void(bool)>>(std::move(handler)) : nullptr;
    std::lock_guard lock(m_mutex);
    m_focusHandler = std::move(shared);
}

void IBusInputMethod::setFieldHandler(std::function<void(const InputField&)> handler)
{
    auto shared = handler ? std::make_shared<const std::function<void(const InputField&)>>(std::move(handler))
                          : nullptr;
    std::lock_guard lock(m_mutex);
    m_fieldHandler = std::move(shared);
}

InputField IBusInputMethod::field() const
{
    std::lock_guard lock(m_mutex);
    return m_field;
}

bool IBusInputMethod::keyPressed(IBusEngine* engine, unsigned keyval, unsigned state, unsigned keycode)
{
    // A key this engine handed back comes through again on some clients: it is the application's.
    if (state & IBUS_FORWARD_MASK)
        return false;
    if (engine == m_engine && m_contextsWithKeys.insert(m_fields[engine].context).second) {
        // The field's first key through the engine: the desktop's tap, not standing aside until
        // now, has decided it already. The engine decides the keys after it.
        updateFocus();
        return false;
    }
    if (state & IBUS_RELEASE_MASK) {
        // The application saw no press of a consumed key, so it sees no release either.
        const bool consumed = keyval == m_consumedKeyval;
        if (consumed)
            m_consumedKeyval = 0;
        return consumed;
    }
    const auto key = keyDownOf(keyval, state);
    if (!key)
        return false;
    std::shared_ptr<const KeyHandler> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_keyHandler;
    }
    const bool consume = handler && (*handler)(*key);
    m_consumedKeyval = consume ? keyval : 0;
    if (consume) {
        std::lock_guard lock(m_mutex);
        if (m_consumedPresses.size() >= consumedLimit)
            m_consumedPresses.erase(m_consumedPresses.begin());
        m_consumedPresses.push_back(
            {key->keyCode, key->flags & EventFlags::modifierMask, engine, m_fields[engine].context, keyval, keycode, state});
    }
    if (!consume && engine == m_engine) {
        // A passed key hides the ghost anyway: cleared before the answer, so that the client has no
        // preedit when it hands the key on. Firefox takes a key that comes while it still composes
        // for the composition's, and a Return never becomes a line break.
        clearPreedit();
        echoPassedKey(*key, keyval);
    }
    return consume;
}

void IBusInputMethod::echoPassedKey(const KeyEvent& key, unsigned keyval)
{
    // GTK clients send the field's text before each key and not after it: the text a passed key
    // types is added here, so that the field read after the key has it. The client's next text
    // replaces this guess.
    FieldState& state = m_fields[m_engine];
    // Only a text the client told is amended: keys alone are no field's text (a browser moving to
    // its password input tells the engine late, and its keys would read as the field before).
    if (!state.textTold)
        return;
    const FieldState::Snapshot before{state.text, state.cursor};
    const std::size_t caret = byteOffset(state.text, static_cast<glong>(state.cursor));
    std::string typed;
    if (keyval == IBUS_KEY_BackSpace) {
        if (state.cursor > 0) {
            const std::size_t start = byteOffset(state.text, static_cast<glong>(state.cursor) - 1);
            state.text.erase(start, caret - start);
            --state.cursor;
        }
    } else if (key.flags & (EventFlags::command | EventFlags::control | EventFlags::option)) {
        // A shortcut does what the application makes of it.
        state.behind.clear();
        return;
    } else if (keyval == IBUS_KEY_Return || keyval == IBUS_KEY_KP_Enter) {
        typed = "\n";
    } else {
        for (const char16_t unit : key.unicode) {
            // One unit at a time: the keys that type text type characters of the basic plane.
            if (unit < 0x20 || unit == 0x7F || (unit >= 0xD800 && unit <= 0xDFFF)) {
                typed.clear();
                break;
            }
            gchar bytes[6];
            typed.append(bytes, static_cast<std::size_t>(g_unichar_to_utf8(unit, bytes)));
        }
        if (typed.empty()) {
            // An arrow, Tab, Esc: the caret or the focus may move in ways no text tells.
            state.behind.clear();
            return;
        }
    }
    if (!typed.empty()) {
        state.text.insert(caret, typed);
        state.cursor += static_cast<unsigned>(g_utf8_strlen(typed.c_str(), static_cast<gssize>(typed.size())));
    }
    state.behind.push_back(before);
    if (state.behind.size() > FieldState::behindLimit)
        state.behind.erase(state.behind.begin());
    publishField();
}

void IBusInputMethod::focusIn(IBusEngine* engine, std::string_view client, std::string_view context)
{
    if (!client.empty())
        m_fields[engine].client = std::string(client);
    // A focus without a context's path (IBus tells some clients' focus both ways) keeps the path
    // already known for the field the engine serves.
    if (!context.empty() || engine != m_engine)
        m_fields[engine].context = std::string(context);
    // Each client that takes the engine must be told to send the text around the caret.
    if (engine != m_engine) {
        ibus_engine_get_surrounding_text(engine, nullptr, nullptr, nullptr);
        // The text was another field's; the content type is this one's, told before or after.
        m_fields[engine].text.clear();
        m_fields[engine].cursor = 0;
        m_fields[engine].textTold = false;
        m_fields[engine].behind.clear();
        setGhostShown({});
        ++m_focusSerial;
    }
    m_engine = engine;
    {
        std::lock_guard lock(m_mutex);
        m_cursor = m_fields[engine].caretRect;
    }
    updateFocus();
}

void IBusInputMethod::focusOut(IBusEngine* engine)
{
    if (engine != m_engine)
        return;
    m_engine = nullptr;
    setGhostShown({});
    {
        std::lock_guard lock(m_mutex);
        m_cursor.reset();
    }
    updateFocus();
}

void IBusInputMethod::enabled(IBusEngine* engine, bool on)
{
    m_fields[engine].enabled = on;
    if (engine == m_engine)
        updateFocus();
}

void IBusInputMethod::updateFocus()
{
    // IBus switches an engine off and on and moves its focus in either order: what counts is
    // whether it is on in an application's focused field now.
    const bool inField = m_engine && m_fields[m_engine].enabled;
    m_inField = inField;
    const bool now = inField && m_contextsWithKeys.contains(m_fields[m_engine].context);
    if (m_focused.exchange(now) != now)
        tellFocus(now);
    publishField();
}

void IBusInputMethod::tellFocus(bool focused)
{
    std::shared_ptr<const std::function<void(bool)>> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_focusHandler;
    }
    if (handler)
        (*handler)(focused);
}

void IBusInputMethod::surroundingText(IBusEngine* engine, IBusText* text, unsigned cursor)
{
    const gchar* chars = ibus_text_get_text(text);
    FieldState& state = m_fields[engine];
    FieldState::Snapshot told{chars ? chars : "", cursor};
    // A client that applies keys after answering them (a browser, whose page gets them later) tells
    // a text the engine's echo of passed keys already went past: those keys are still on their way
    // into the field, and the echo is kept. A text the field never had before is the field's.
    const auto older = std::find(state.behind.begin(), state.behind.end(), told);
    if (state.textTold && older != state.behind.end()) {
        state.behind.erase(state.behind.begin(), older);
        return;
    }
    state.text = std::move(told.text);
    state.cursor = cursor;
    state.textTold = true;
    state.behind.clear();
    if (engine == m_engine)
        publishField();
}

void IBusInputMethod::contentType(IBusEngine* engine, unsigned purpose, unsigned hints)
{
    m_fields[engine].purpose = purpose;
    m_fields[engine].hints = hints;
    if (engine == m_engine)
        publishField();
}

void IBusInputMethod::capabilities(IBusEngine* engine, unsigned capabilities)
{
    if (capabilities & IBUS_CAP_SURROUNDING_TEXT)
        return;
    // The client sends no text around the caret (a browser stops for good once one of its answers
    // failed): the text the engine has stops following the field, so it is forgotten rather than
    // read stale, and passed keys no longer build on it.
    FieldState& state = m_fields[engine];
    state.text.clear();
    state.cursor = 0;
    state.textTold = false;
    state.behind.clear();
    if (engine == m_engine)
        publishField();
}

void IBusInputMethod::cursorLocation(IBusEngine* engine, int x, int y, int width, int height)
{
    const Rect rect(x, y, width, height);
    m_fields[engine].caretRect = rect;
    if (engine != m_engine)
        return;
    std::lock_guard lock(m_mutex);
    m_cursor = rect;
}

std::optional<Rect> IBusInputMethod::cursorRect() const
{
    std::lock_guard lock(m_mutex);
    return m_cursor;
}

void IBusInputMethod::reset(IBusEngine* engine)
{
    // The client dropped its preedit (a click moved the caret): ours is gone with it.
    if (engine == m_engine)
        setGhostShown({});
}

void IBusInputMethod::publishField()
{
    InputField field;
    field.secure = focusedFieldIsSecure();
    if (field.secure) {
        clearPreedit();
    }
    if (m_engine)
        field.client = m_fields[m_engine].client;
    if (m_engine && !field.secure) {
        const FieldState& state = m_fields[m_engine];
        const std::size_t caret = byteOffset(state.text, static_cast<glong>(state.cursor));
        field.leftText = state.text.substr(0, caret);
        const std::string right = state.text.substr(caret);
        field.rightText = right.substr(0, byteOffset(right, static_cast<glong>(rightTextLimit)));
    }
    std::shared_ptr<const std::function<void(const InputField&)>> handler;
    {
        std::lock_guard lock(m_mutex);
        if (m_field == field)
            return;
        m_field = field;
        handler = m_fieldHandler;
    }
    if (handler)
        (*handler)(field);
}

bool IBusInputMethod::focusedFieldIsSecure()
{
    if (!m_engine)
        return false;
    const FieldState& state = m_fields[m_engine];
    return isSecureInputField(state.purpose, state.hints, state.text);
}

void IBusInputMethod::destroyed(IBusEngine* engine)
{
    focusOut(engine);
    m_fields.erase(engine);
}

void IBusInputMethod::clearPreedit()
{
    if (!m_engine || !m_ghostShown)
        return;
    ibus_engine_update_preedit_text(m_engine, ibus_text_new_from_static_string(""), 0, FALSE);
    setGhostShown({});
}

void IBusInputMethod::setGhostShown(std::string text)
{
    m_ghostShown = !text.empty();
    std::lock_guard lock(m_mutex);
    m_ghostText = std::move(text);
}

std::string IBusInputMethod::ghostText() const
{
    std::lock_guard lock(m_mutex);
    return m_ghostText;
}

void IBusInputMethod::showGhost(std::string text)
{
    runOnEngineThread([this, text = std::move(text)] {
        if (!m_focused || focusedFieldIsSecure())
            return;
        if (text.empty()) {
            clearPreedit();
            return;
        }
        IBusText* preedit = ibus_text_new_from_string(text.c_str());
        const auto length = static_cast<guint>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())));
        ibus_text_append_attribute(preedit, IBUS_ATTR_TYPE_FOREGROUND, ghostColour, 0, length);
        // Cleared, never committed, when the field loses focus: the ghost is not the user's text.
        ibus_engine_update_preedit_text_with_mode(m_engine, preedit, 0, TRUE, IBUS_ENGINE_PREEDIT_CLEAR);
        setGhostShown(text);
    });
}

void IBusInputMethod::hideGhost()
{
    runOnEngineThread([this] { clearPreedit(); });
}

bool IBusInputMethod::handBack(const KeyEvent& keyDown)
{
    ConsumedPress press;
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_consumedPresses.begin(), m_consumedPresses.end(), [&](const ConsumedPress& p) {
            return p.keyCode == keyDown.keyCode && p.modifiers == (keyDown.flags & EventFlags::modifierMask);
        });
        if (it == m_consumedPresses.end())
            return false;
        press = *it;
        m_consumedPresses.erase(it);
    }
    runOnEngineThread([this, press] {
        // Only to the client the press came from, and only while the engine still serves it.
        if (press.engine != m_engine || m_fields[m_engine].context != press.context)
            return;
        ibus_engine_forward_key_event(m_engine, press.keyval, press.keycode, press.state);
        ibus_engine_forward_key_event(m_engine, press.keyval, press.keycode, press.state | IBUS_RELEASE_MASK);
    });
    return true;
}

void IBusInputMethod::commit(std::string text)
{
    runOnEngineThread([this, text = std::move(text)] {
        if (!m_engine)
            return;
        if (!text.empty()) {
            ibus_engine_commit_text(m_engine, ibus_text_new_from_string(text.c_str()));
            // The field changes in a way the echo does not follow: the client's next text is taken.
            m_fields[m_engine].behind.clear();
        }
        clearPreedit();
    });
}

} // namespace veln::ibus
