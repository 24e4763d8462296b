#include "ibus/InputContextClient.h"

#include <poll.h>

namespace veln::test {

InputContextClient::InputContextClient(const std::string& address, unsigned purpose, unsigned hints,
                                       bool engineAsksForText, const std::string& name)
{
    m_main = g_main_context_new();
    g_main_context_push_thread_default(m_main);
    GError* error = nullptr;
    m_connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!m_connection) {
        m_failure = std::string("no connection: ") + error->message;
        g_error_free(error);
        return;
    }
    GVariant* reply = g_dbus_connection_call_sync(m_connection, IBUS_SERVICE_IBUS, IBUS_PATH_IBUS,
                                                  IBUS_INTERFACE_IBUS, "CreateInputContext",
                                                  g_variant_new("(s)", name.c_str()), G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
        m_failure = std::string("no input context: ") + error->message;
        g_error_free(error);
        return;
    }
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    m_context = ibus_input_context_new(path, m_connection, nullptr, &error);
    g_variant_unref(reply);
    if (!m_context) {
        m_failure = std::string("no input context proxy: ") + error->message;
        g_error_free(error);
        return;
    }
    const auto flags = static_cast<GConnectFlags>(0);
    g_signal_connect_data(m_context, "commit-text", reinterpret_cast<GCallback>(onCommit), this, nullptr, flags);
    g_signal_connect_data(m_context, "update-preedit-text", reinterpret_cast<GCallback>(onPreedit), this, nullptr,
                          flags);
    g_signal_connect_data(m_context, "hide-preedit-text", reinterpret_cast<GCallback>(onHidePreedit), this, nullptr,
                          flags);
    g_signal_connect_data(m_context, "forward-key-event", reinterpret_cast<GCallback>(onForward), this, nullptr,
                          flags);
    ibus_input_context_set_capabilities(m_context, initialCapabilities);
    ibus_input_context_set_content_type(m_context, purpose, hints);
    // The engine is the session's input source (the test session makes it so), as a user's
    // choice makes it for every application.
    ibus_input_context_focus_in(m_context);
    // The engine asks for the text around the caret once it is enabled.
    if (engineAsksForText &&
        !waitUntil([this] { return ibus_input_context_needs_surrounding_text(m_context) != FALSE; }))
        m_failure = "the engine never asked for the text around the caret";
}

InputContextClient::~InputContextClient()
{
    if (m_context) {
        ibus_proxy_destroy(reinterpret_cast<IBusProxy*>(m_context));
        g_object_unref(m_context);
    }
    if (m_connection) {
        g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
    }
    while (g_main_context_iteration(m_main, FALSE)) {
    }
    g_main_context_pop_thread_default(m_main);
    g_main_context_unref(m_main);
}

bool InputContextClient::press(unsigned keyval, unsigned state, bool* releaseConsumed)
{
    const bool consumed = ibus_input_context_process_key_event(m_context, keyval, 0, state) != FALSE;
    const bool release =
        ibus_input_context_process_key_event(m_context, keyval, 0, state | IBUS_RELEASE_MASK) != FALSE;
    if (releaseConsumed)
        *releaseConsumed = release;
    return consumed;
}

void InputContextClient::setSurroundingText(const std::string& text, unsigned cursor)
{
    ibus_input_context_set_surrounding_text(m_context, ibus_text_new_from_string(text.c_str()), cursor, cursor);
}

void InputContextClient::setCursorLocation(int x, int y, int width, int height)
{
    ibus_input_context_set_cursor_location(m_context, x, y, width, height);
}

void InputContextClient::setCapabilities(unsigned capabilities)
{
    ibus_input_context_set_capabilities(m_context, capabilities);
}

void InputContextClient::focusOut()
{
    ibus_input_context_focus_out(m_context);
}

void InputContextClient::focusIn()
{
    ibus_input_context_focus_in(m_context);
}

void InputContextClient::settle()
{
    // Replies and signals share the connection, in order: after the reply, the signals sent
    // before it are queued here.
    if (IBusEngineDesc* engine = ibus_input_context_get_engine(m_context))
        (void)engine;
    while (g_main_context_iteration(m_main, FALSE)) {
    }
    events.clear();
}

bool InputContextClient::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        if (!g_main_context_iteration(m_main, FALSE))
            ::poll(nullptr, 0, 2); // answers come from other processes
    }
    return true;
}

void InputContextClient::onCommit(IBusInputContext*, IBusText* text, gpointer self)
{
    static_cast<InputContextClient*>(self)->events.push_back(std::string("commit:") + ibus_text_get_text(text));
}

void InputContextClient::onPreedit(IBusInputContext*, IBusText* text, guint cursor, gboolean visible, gpointer self)
{
    auto* client = static_cast<InputContextClient*>(self);
    Preedit preedit;
    preedit.text = ibus_text_get_text(text);
    preedit.cursor = cursor;
    preedit.visible = visible != FALSE;
    if (IBusAttrList* attributes = ibus_text_get_attributes(text)) {
        for (guint i = 0; IBusAttribute* a = ibus_attr_list_get(attributes, i); ++i) {
            if (ibus_attribute_get_attr_type(a) == IBUS_ATTR_TYPE_FOREGROUND)
                preedit.foregrounds.emplace_back(ibus_attribute_get_value(a), ibus_attribute_get_start_index(a),
                                                 ibus_attribute_get_end_index(a));
        }
    }
    client->events.push_back("preedit:" + (preedit.visible ? preedit.text : std::string()));
    client->preedit = std::move(preedit);
}

void InputContextClient::onForward(IBusInputContext*, guint keyval, guint, guint state, gpointer self)
{
    const char* name = ibus_keyval_name(keyval);
    static_cast<InputContextClient*>(self)->events.push_back(
        std::string(state & IBUS_RELEASE_MASK ? "forward-release:" : "forward:") + (name ? name : "?"));
}

void InputContextClient::onHidePreedit(IBusInputContext*, gpointer self)
{
    auto* client = static_cast<InputContextClient*>(self);
    client->events.push_back("preedit:");
    client->preedit.visible = false;
}

} // namespace veln::test
