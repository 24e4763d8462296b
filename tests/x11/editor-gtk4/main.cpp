// The real-desktop tests' GTK 4 editor: one window with a multi-line text view, driven line by line on
// standard input so a test can set its state without the accessibility bus it checks. Prints
// "ready" once its window is active with the text focused, and answers every command with one
// line: "set <text>" (the caret goes to the end), "caret <n>", "select <from> <to>", "text", "keys" (the keys pressed
// since the last "keys"), "pid", "caret-rect" and "field-rect": "rect x y w h", the caret's and the
// text's rectangles as the toolkit lays them out, in screen pixels from the screen's top left. In texts, here and in answers,
// a backslash and n stand for a line break.
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Editor {
    GtkWidget* window = nullptr;
    GtkWidget* textView = nullptr;
    bool announced = false;
    bool done = false;
    std::string keys;
};

void writeLine(const std::string& line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// The toolkit tells the accessibility bus of changes from idle callbacks: answering after them
// means what a test reads next is what the window shows.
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

std::string unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

GtkTextBuffer* buffer(Editor& editor)
{
    return gtk_text_view_get_buffer(GTK_TEXT_VIEW(editor.textView));
}

// The text on one line: a line break is written as a backslash and n.
std::string textOf(Editor& editor)
{
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer(editor), &start, &end);
    char* text = gtk_text_buffer_get_text(buffer(editor), &start, &end, FALSE);
    std::string out;
    for (const char* c = text; *c; ++c)
        out += *c == '\n' ? std::string("\\n") : std::string(1, *c);
    g_free(text);
    return out;
}

// A point of the window's content on the screen, through the window's surface and the X server (on
// Wayland, where no client knows its place on the screen: in the window's surface).
void toScreen(Editor& editor, double x, double y, int& screenX, int& screenY)
{
    double sx = 0, sy = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(editor.window), &sx, &sy);
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(editor.window));
    if (!GDK_IS_X11_SURFACE(surface)) {
        screenX = static_cast<int>(x + sx);
        screenY = static_cast<int>(y + sy);
        return;
    }
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    ::Window child = 0;
    XTranslateCoordinates(display, gdk_x11_surface_get_xid(surface), DefaultRootWindow(display),
                          static_cast<int>(x + sx), static_cast<int>(y + sy), &screenX, &screenY, &child);
}

std::string rectText(int x, int y, int width, int height)
{
    return "rect " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " "
           + std::to_string(height);
}

// The caret's rectangle from the text view's own layout.
std::string caretRect(Editor& editor)
{
    GtkTextIter caret;
    gtk_text_buffer_get_iter_at_mark(buffer(editor), &caret, gtk_text_buffer_get_insert(buffer(editor)));
    GdkRectangle location;
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(editor.textView), &caret, &location);
    int wx = 0, wy = 0;
    gtk_text_view_buffer_to_window_coords(GTK_TEXT_VIEW(editor.textView), GTK_TEXT_WINDOW_WIDGET, location.x,
                                          location.y, &wx, &wy);
    double rx = 0, ry = 0;
    if (!gtk_widget_translate_coordinates(editor.textView, editor.window, wx, wy, &rx, &ry))
        return "error not laid out";
    int x = 0, y = 0;
    toScreen(editor, rx, ry, x, y);
    return rectText(x, y, location.width, location.height);
}

// The text view's rectangle.
std::string fieldRect(Editor& editor)
{
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(editor.textView, editor.window, &bounds))
        return "error not laid out";
    int x = 0, y = 0;
    toScreen(editor, bounds.origin.x, bounds.origin.y, x, y);
    return rectText(x, y, static_cast<int>(bounds.size.width), static_cast<int>(bounds.size.height));
}

void handle(Editor& editor, const std::string& line)
{
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? std::string() : line.substr(space + 1);
    if (verb == "set") {
        gtk_text_buffer_set_text(buffer(editor), unescaped(rest).c_str(), -1);
        GtkTextIter end;
        gtk_text_buffer_get_end_iter(buffer(editor), &end);
        gtk_text_buffer_place_cursor(buffer(editor), &end);
        return reply("ok");
    }
    if (verb == "caret") {
        GtkTextIter at;
        gtk_text_buffer_get_iter_at_offset(buffer(editor), &at, std::atoi(rest.c_str()));
        gtk_text_buffer_place_cursor(buffer(editor), &at);
        return reply("ok");
    }
    if (verb == "select") {
        const auto gap = rest.find(' ');
        GtkTextIter from;
        GtkTextIter to;
        gtk_text_buffer_get_iter_at_offset(buffer(editor), &from, std::atoi(rest.c_str()));
        gtk_text_buffer_get_iter_at_offset(buffer(editor), &to,
                                           gap == std::string::npos ? 0 : std::atoi(rest.c_str() + gap + 1));
        gtk_text_buffer_select_range(buffer(editor), &to, &from);
        return reply("ok");
    }
    if (verb == "text")
        return reply("text " + textOf(editor));
    if (verb == "caret-rect")
        return reply(caretRect(editor));
    if (verb == "field-rect")
        return reply(fieldRect(editor));
    if (verb == "pid")
        return reply(std::to_string(getpid()));
    if (verb == "keys") {
        std::string keys;
        keys.swap(editor.keys);
        return reply("keys" + keys);
    }
    reply("error unknown command");
}

gboolean onInput(GIOChannel* channel, GIOCondition condition, gpointer data)
{
    auto& editor = *static_cast<Editor*>(data);
    if (condition & (G_IO_HUP | G_IO_ERR)) {
        editor.done = true;
        return G_SOURCE_REMOVE;
    }
    gchar* line = nullptr;
    gsize length = 0;
    const GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
    if (status == G_IO_STATUS_EOF || status == G_IO_STATUS_ERROR) {
        g_free(line);
        editor.done = true;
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
    if (editor.announced || !gtk_window_is_active(GTK_WINDOW(editor.window)) || !gtk_widget_has_focus(editor.textView))
        return;
    editor.announced = true;
    reply("ready");
}

// Records the key before the text view handles it, so a test sees exactly which keys arrived.
gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, gpointer data)
{
    auto& editor = *static_cast<Editor*>(data);
    const char* name = gdk_keyval_name(keyval);
    editor.keys += " ";
    editor.keys += name ? name : "?";
    return FALSE;
}

// Away from the screen's corner, so that coordinates relative to the window and to the screen
// differ; and without a window manager nothing hands the new window the input focus: take it.
void onMapped(GtkWidget* widget, gpointer)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (!GDK_IS_X11_SURFACE(surface))
        return; // a Wayland compositor places the window and focuses it
    XMoveWindow(gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface)), gdk_x11_surface_get_xid(surface), 120,
                90);
    gdk_toplevel_focus(GDK_TOPLEVEL(surface), GDK_CURRENT_TIME);
}

} // namespace

int main()
{
    gtk_init();
    Editor editor;
    editor.window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(editor.window), "Test Editor 4");
    gtk_window_set_default_size(GTK_WINDOW(editor.window), 480, 320);
    g_signal_connect(editor.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         static_cast<Editor*>(data)->done = true;
                     }),
                     &editor);

    // Nested as applications nest it: the text is some levels below the window, away from its corner.
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_margin_start(box, 12);
    gtk_widget_set_margin_top(box, 12);
    gtk_window_set_child(GTK_WINDOW(editor.window), box);
    gtk_box_append(GTK_BOX(box), gtk_label_new("Notes"));
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_widget_set_vexpand(scrolled, TRUE);
    gtk_box_append(GTK_BOX(box), scrolled);
    editor.textView = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(editor.textView), GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(GTK_TEXT_VIEW(editor.textView), 6);
    gtk_text_view_set_top_margin(GTK_TEXT_VIEW(editor.textView), 6);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), editor.textView);

    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKeyPressed), &editor);
    gtk_widget_add_controller(editor.window, keys);

    g_signal_connect(editor.window, "notify::is-active", G_CALLBACK(onActive), &editor);
    g_signal_connect(editor.textView, "notify::has-focus", G_CALLBACK(onActive), &editor);
    g_signal_connect(editor.window, "map", G_CALLBACK(onMapped), nullptr);

    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), onInput, &editor);

    gtk_window_present(GTK_WINDOW(editor.window));
    gtk_widget_grab_focus(editor.textView);
    while (!editor.done)
        g_main_context_iteration(nullptr, TRUE);
    g_io_channel_unref(input);
    return 0;
}
