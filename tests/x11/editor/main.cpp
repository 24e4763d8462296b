// The real-desktop tests' editor: a GTK3 window with a text view, a password entry and a search
// entry, driven line by line on standard input so a test can set its state without going through
// the accessibility facility it checks. Prints "ready" once its window has the input focus, and
// answers every command with one line (in the text "text" answers, a backslash and n stand for a
// line break). It also copies to and reads from the clipboard.
#include <gtk/gtk.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Editor {
    GtkWidget* window = nullptr;
    GtkWidget* textView = nullptr;
    GtkWidget* password = nullptr;
    GtkWidget* search = nullptr;
    bool announced = false;
    // Names of the keys pressed in the window since the last "keys" command.
    std::string keys;
};

void writeLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The toolkit tells the accessibility bus of a focus change from an idle callback: the answer waits
// until those have run, so what a test reads next is what the window shows.
void reply(const std::string& line)
{
    g_idle_add_full(
        G_PRIORITY_LOW,
        [](gpointer data) -> gboolean {
            auto* text = static_cast<std::string*>(data);
            writeLine(*text);
            delete text;
            return G_SOURCE_REMOVE;
        },
        new std::string(line), nullptr);
}

GtkWidget* newTextView()
{
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_widget_set_size_request(view, 460, 200);
    return view;
}

GtkWidget* widgetNamed(Editor& editor, const std::string& name)
{
    if (name == "text")
        return editor.textView;
    if (name == "password")
        return editor.password;
    if (name == "search")
        return editor.search;
    return nullptr;
}

GtkWidget* focused(Editor& editor)
{
    return gtk_window_get_focus(GTK_WINDOW(editor.window));
}

// Text and caret of the focused widget; the caret offset counts characters, as GTK does.
bool setText(Editor& editor, const std::string& text)
{
    GtkWidget* w = focused(editor);
    if (w == editor.textView) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        gtk_text_buffer_set_text(buffer, text.c_str(), -1);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer, &end);
        gtk_text_buffer_place_cursor(buffer, &end);
        return true;
    }
    if (w && GTK_IS_ENTRY(w)) {
        gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
        gtk_editable_set_position(GTK_EDITABLE(w), -1);
        return true;
    }
    return false;
}

bool setCaret(Editor& editor, int offset)
{
    GtkWidget* w = focused(editor);
    if (w == editor.textView) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_offset(buffer, &at, offset);
        gtk_text_buffer_place_cursor(buffer, &at);
        return true;
    }
    if (w && GTK_IS_ENTRY(w)) {
        gtk_editable_set_position(GTK_EDITABLE(w), offset);
        return true;
    }
    return false;
}

std::string textOf(Editor& editor)
{
    GtkWidget* w = focused(editor);
    if (w == editor.textView) {
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(w));
        GtkTextIter start, end;
        gtk_text_buffer_get_bounds(buffer, &start, &end);
        char* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
        std::string out = text;
        g_free(text);
        return out;
    }
    if (w && GTK_IS_ENTRY(w))
        return gtk_entry_get_text(GTK_ENTRY(w));
    return {};
}

// Answers once the whole window was painted again and the server has the drawing, so that a
// test's screenshot shows what the editor holds (it paints on its frame clock, after replies).
void paintThenReply(Editor& editor)
{
    GdkFrameClock* clock = gtk_widget_get_frame_clock(editor.window);
    auto* handler = new gulong(0);
    *handler = g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock* c, gpointer data) {
                                    auto* id = static_cast<gulong*>(data);
                                    g_signal_handler_disconnect(c, *id);
                                    delete id;
                                    gdk_display_sync(gdk_display_get_default());
                                    writeLine("ok");
                                }),
                                handler);
    gtk_widget_queue_draw(editor.window);
}

// A short fingerprint of clipboard content, so a test can check a large transfer in one line.
std::string fingerprint(const guchar* data, gint length)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (gint i = 0; i < length; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::to_string(length) + " " + hex;
}

GtkClipboard* clipboard()
{
    return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
}

// The clipboard is ours once the server says so: the test reads it right after the answer.
void copyThenReply()
{
    gdk_display_sync(gdk_display_get_default());
    reply("ok");
}

// Copies text marked the way password managers mark a secret.
void copySecret(const std::string& text)
{
    static std::string secret;
    secret = text;
    const GtkTargetEntry targets[] = {{const_cast<gchar*>("UTF8_STRING"), 0, 0},
                                      {const_cast<gchar*>("x-kde-passwordManagerHint"), 0, 1}};
    gtk_clipboard_set_with_data(
        clipboard(), targets, 2,
        [](GtkClipboard*, GtkSelectionData* data, guint info, gpointer) {
            const std::string value = info == 0 ? secret : "secret";
            gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                                   reinterpret_cast<const guchar*>(value.data()), static_cast<gint>(value.size()));
        },
        nullptr, nullptr);
}

// Shows the file in the text view, titles the window after it as editors do, and lists it among
// the desktop's recently used files the way every GTK application does; answers once the list is
// written.
void openFile(Editor& editor, const std::string& path)
{
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr))
        return reply("error cannot read " + path);
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor.textView));
    gtk_text_buffer_set_text(buffer, contents, static_cast<gint>(length));
    g_free(contents);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    gtk_text_buffer_place_cursor(buffer, &end);
    gchar* name = g_path_get_basename(path.c_str());
    gtk_window_set_title(GTK_WINDOW(editor.window), (std::string(name) + " \u2014 Test Editor").c_str());
    g_free(name);
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    GtkRecentManager* recent = gtk_recent_manager_get_default();
    // The manager writes its file when it tells of the change; it also tells of changes it reads
    // back from the file, which answer nothing.
    static bool pending = false;
    static gulong handler = 0;
    if (handler == 0) {
        handler = g_signal_connect_after(recent, "changed", G_CALLBACK(+[](GtkRecentManager*, gpointer) {
                                             if (pending)
                                                 writeLine("opened");
                                             pending = false;
                                         }),
                                         nullptr);
    }
    pending = true;
    gtk_recent_manager_add_item(recent, uri);
    g_free(uri);
}

void handle(Editor& editor, const std::string& line)
{
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (verb == "focus") {
        GtkWidget* w = widgetNamed(editor, rest);
        if (!w)
            return reply("error no such widget");
        gtk_widget_grab_focus(w);
        return reply("ok");
    }
    if (verb == "renew-search") {
        // The search entry is destroyed and an unfocused new one takes its place.
        GtkWidget* box = gtk_widget_get_parent(editor.search);
        gtk_widget_destroy(editor.search);
        editor.search = gtk_search_entry_new();
        gtk_box_pack_start(GTK_BOX(box), editor.search, FALSE, FALSE, 0);
        gtk_widget_show(editor.search);
        return reply("ok");
    }
    if (verb == "renew-text") {
        // The text view is destroyed (the window stays) and an unfocused empty one takes its place.
        GtkWidget* box = gtk_widget_get_parent(editor.textView);
        gtk_widget_destroy(editor.textView);
        editor.textView = newTextView();
        gtk_box_pack_start(GTK_BOX(box), editor.textView, TRUE, TRUE, 0);
        gtk_box_reorder_child(GTK_BOX(box), editor.textView, 0);
        gtk_widget_show(editor.textView);
        return reply("ok");
    }
    if (verb == "set")
        return reply(setText(editor, rest) ? "ok" : "error nothing focused");
    if (verb == "caret")
        return reply(setCaret(editor, std::atoi(rest.c_str())) ? "ok" : "error nothing focused");
    if (verb == "text") {
        std::string answer = "text ";
        for (const char c : textOf(editor))
            answer += c == '\n' ? std::string("\\n") : std::string(1, c);
        return reply(answer);
    }
    if (verb == "open")
        return openFile(editor, rest);
    if (verb == "close") {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor.textView)), "", -1);
        gtk_window_set_title(GTK_WINDOW(editor.window), "Test Editor");
        return reply("closed");
    }
    if (verb == "pid")
        return reply(std::to_string(getpid()));
    if (verb == "paint")
        return paintThenReply(editor);
    if (verb == "keys") {
        std::string keys;
        keys.swap(editor.keys);
        return reply("keys" + keys);
    }
    if (verb == "copy") {
        gtk_clipboard_set_text(clipboard(), rest.c_str(), static_cast<gint>(rest.size()));
        return copyThenReply();
    }
    if (verb == "copy-large") {
        // `rest` bytes of letters, the same pattern the tests make.
        std::string text(static_cast<std::size_t>(std::atol(rest.c_str())), 'a');
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<char>('a' + i % 26);
        gtk_clipboard_set_text(clipboard(), text.c_str(), static_cast<gint>(text.size()));
        return copyThenReply();
    }
    if (verb == "copy-secret") {
        copySecret(rest);
        return copyThenReply();
    }
    if (verb == "targets") {
        gtk_clipboard_request_targets(
            clipboard(),
            [](GtkClipboard*, GdkAtom* atoms, gint count, gpointer) {
                std::string answer = "targets";
                for (gint i = 0; i < count; ++i) {
                    gchar* name = gdk_atom_name(atoms[i]);
                    answer += std::string(" ") + name;
                    g_free(name);
                }
                writeLine(answer);
            },
            nullptr);
        return;
    }
    if (verb == "clipboard") {
        // "data <length> <fingerprint>" of the clipboard's content for one target, or "none".
        gtk_clipboard_request_contents(
            clipboard(), gdk_atom_intern(rest.c_str(), FALSE),
            [](GtkClipboard*, GtkSelectionData* data, gpointer) {
                const gint length = data ? gtk_selection_data_get_length(data) : -1;
                if (length < 0)
                    return writeLine("none");
                writeLine("data " + fingerprint(gtk_selection_data_get_data(data), length));
            },
            nullptr);
        return;
    }
    reply("error unknown command");
}

gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer data)
{
    auto& editor = *static_cast<Editor*>(data);
    if (condition & (G_IO_HUP | G_IO_ERR)) {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    gchar* line = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_free(line);
        gtk_main_quit();
        return G_SOURCE_REMOVE;
    }
    if (line) {
        std::string text(line, length);
        g_free(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        handle(editor, text);
    }
    return G_SOURCE_CONTINUE;
}

void onActive(GObject*, GParamSpec*, gpointer data)
{
    auto& editor = *static_cast<Editor*>(data);
    if (editor.announced || !gtk_window_is_active(GTK_WINDOW(editor.window)))
        return;
    editor.announced = true;
    reply("ready");
}

// Records the key before the focused widget handles it, so a test sees exactly which keys arrived.
gboolean onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto& editor = *static_cast<Editor*>(data);
    const char* name = gdk_keyval_name(event->keyval);
    editor.keys += " ";
    editor.keys += name ? name : "?";
    return FALSE;
}

// Without a window manager nothing hands the new window the input focus: take it.
gboolean onMapped(GtkWidget* widget, GdkEvent*, gpointer)
{
    gdk_window_focus(gtk_widget_get_window(widget), GDK_CURRENT_TIME);
    return FALSE;
}

} // namespace

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    Editor editor;
    editor.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(editor.window), "Test Editor");
    gtk_window_move(GTK_WINDOW(editor.window), 40, 40);
    gtk_window_set_default_size(GTK_WINDOW(editor.window), 480, 320);
    g_signal_connect(editor.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_add(GTK_CONTAINER(editor.window), box);

    editor.textView = newTextView();
    gtk_box_pack_start(GTK_BOX(box), editor.textView, TRUE, TRUE, 0);

    editor.password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(editor.password), FALSE);
    gtk_box_pack_start(GTK_BOX(box), editor.password, FALSE, FALSE, 0);

    editor.search = gtk_search_entry_new();
    gtk_box_pack_start(GTK_BOX(box), editor.search, FALSE, FALSE, 0);

    g_signal_connect(editor.window, "notify::is-active", G_CALLBACK(onActive), &editor);
    g_signal_connect(editor.window, "map-event", G_CALLBACK(onMapped), nullptr);
    g_signal_connect(editor.window, "key-press-event", G_CALLBACK(onKeyPress), &editor);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, &editor);

    gtk_widget_show_all(editor.window);
    gtk_widget_grab_focus(editor.textView);
    gtk_main();
    g_io_channel_unref(input);
    return 0;
}
