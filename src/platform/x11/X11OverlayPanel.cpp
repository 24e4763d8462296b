#include "platform/x11/X11OverlayPanel.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace veln::x11 {

namespace {

struct OverlayRgba {
    double red, green, blue, alpha;
};

// The look's colours in the light appearance; the pill's label and separator are black at the
// system's secondary and separator opacities.
constexpr OverlayRgba overlayGhostGrey{0.55, 0.55, 0.56, 1};
constexpr OverlayRgba overlayPillBackground{0.925, 0.925, 0.925, 0.97};
constexpr OverlayRgba overlaySecondaryLabel{0, 0, 0, 0.5};
constexpr OverlayRgba overlaySeparator{0, 0, 0, 0.1};
// The cell a label sits in starts this far before its text.
constexpr double overlayLabelInset = 2;
// A window larger than any screen only comes from a wrong frame; the server would refuse it.
constexpr int overlayMaxSide = 8192;

void overlaySetColour(cairo_t* cr, const OverlayRgba& c, bool opaque)
{
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, opaque ? 1.0 : c.alpha);
}

void overlayRoundedRect(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    radius = std::clamp(radius, 0.0, std::min(w, h) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x + radius, y + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A frame in the panel's bottom-left coordinates, in the window's top-left ones.
struct OverlayBox {
    double x, y, w, h;
};
OverlayBox overlayFlip(const Rect& r, int height)
{
    return {r.minX(), height - r.maxY(), r.width(), r.height()};
}

// The application's own mark, as the desktop page draws it: a blue-to-violet tile with a white pen.
void overlayDrawAppMark(cairo_t* cr, const OverlayBox& box, double cornerRadius)
{
    cairo_save(cr);
    overlayRoundedRect(cr, box.x, box.y, box.w, box.h, cornerRadius);
    cairo_pattern_t* tile = cairo_pattern_create_linear(box.x, box.y, box.x + box.w, box.y + box.h);
    cairo_pattern_add_color_stop_rgb(tile, 0, 0x6e / 255.0, 0x8c / 255.0, 1.0);
    cairo_pattern_add_color_stop_rgb(tile, 1, 0xb3 / 255.0, 0x5c / 255.0, 1.0);
    cairo_set_source(cr, tile);
    cairo_fill(cr);
    cairo_pattern_destroy(tile);

    PangoLayout* pen = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "sans-serif");
    pango_font_description_set_absolute_size(font, 0.62 * std::min(box.w, box.h) * PANGO_SCALE);
    pango_layout_set_font_description(pen, font);
    pango_layout_set_text(pen, "\u270E", -1);
    int penWidth = 0, penHeight = 0;
    pango_layout_get_pixel_size(pen, &penWidth, &penHeight);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_move_to(cr, box.x + (box.w - penWidth) / 2, box.y + (box.h - penHeight) / 2);
    pango_cairo_show_layout(cr, pen);
    pango_font_description_free(font);
    g_object_unref(pen);
    cairo_restore(cr);
}

// The first drawing on a connection sets up its rendering and loads the font configuration and the
// fonts, about 10 ms: paid when the panel opens rather than when the first ghost should appear.
void overlayWarmUp(Display* d, ::Window window, Visual* visual, int depth, int screen)
{
    const Pixmap scratch = XCreatePixmap(d, window, 1, 1, static_cast<unsigned>(depth));
    cairo_surface_t* surface = cairo_xlib_surface_create(d, scratch, visual, 1, 1);
    cairo_t* cr = cairo_create(surface);
    PangoLayout* text = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans");
    pango_font_description_set_absolute_size(font, 15 * PANGO_SCALE);
    pango_layout_set_font_description(text, font);
    pango_layout_set_text(text, "Warm \u270E", -1);
    pango_cairo_show_layout(cr, text);
    pango_font_description_free(font);
    g_object_unref(text);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);

    const Pixmap mask = XCreatePixmap(d, window, 1, 1, 1);
    cairo_surface_t* maskSurface = cairo_xlib_surface_create_for_bitmap(d, mask, ScreenOfDisplay(d, screen), 1, 1);
    cairo_t* maskCr = cairo_create(maskSurface);
    cairo_paint(maskCr);
    cairo_destroy(maskCr);
    cairo_surface_destroy(maskSurface);
    XFreePixmap(d, mask);
    XFreePixmap(d, scratch);
}

bool overlayIsPngFile(const std::string& path)
{
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
}

} // namespace

struct X11OverlayPanel::Connection {
    Display* display = nullptr;
    int screen = 0;
    ::Window window = 0;
    Visual* visual = nullptr;
    int depth = 0;
    Colormap colormap = 0; // ours to free (ARGB only)
    bool argb = false;
    // What the window shows now, so that a move alone does not repaint.
    std::optional<OverlayLayout> drawnLayout;
    int drawnWidth = 0;
    int drawnHeight = 0;

    ~Connection()
    {
        if (!display)
            return;
        if (window)
            XDestroyWindow(display, window);
        if (colormap)
            XFreeColormap(display, colormap);
        XCloseDisplay(display);
    }
};

std::shared_ptr<X11OverlayPanel> X11OverlayPanel::open(const char* displayName)
{
    auto x = std::make_unique<Connection>();
    x->display = XOpenDisplay(displayName);
    if (!x->display)
        return nullptr;
    Display* d = x->display;
    int shapeEvent = 0, shapeError = 0;
    // Without the shape extension the window would eat the clicks meant for the application.
    if (!XShapeQueryExtension(d, &shapeEvent, &shapeError))
        return nullptr;
    x->screen = DefaultScreen(d);
    const ::Window root = RootWindow(d, x->screen);

    // A compositor owns this selection while it runs; only then does an alpha channel show.
    const std::string compositorSelection = "_NET_WM_CM_S" + std::to_string(x->screen);
    XVisualInfo info{};
    if (XGetSelectionOwner(d, XInternAtom(d, compositorSelection.c_str(), False)) != 0L
        && XMatchVisualInfo(d, x->screen, 32, TrueColor, &info)) {
        x->visual = info.visual;
        x->depth = 32;
        x->colormap = XCreateColormap(d, root, x->visual, AllocNone);
        x->argb = true;
    } else {
        x->visual = DefaultVisual(d, x->screen);
        x->depth = DefaultDepth(d, x->screen);
    }

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0;
    attributes.border_pixel = 0;
    attributes.colormap = x->argb ? x->colormap : DefaultColormap(d, x->screen);
    x->window = XCreateWindow(d, root, 0, 0, 1, 1, 0, x->depth, InputOutput, x->visual,
                              CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWColormap, &attributes);
    // An empty input region: the pointer and its clicks go to whatever lies below.
    XShapeCombineRectangles(d, x->window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);

    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(d, x->window, &hints);
    XStoreName(d, x->window, "Veln suggestion");
    const Atom windowType = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom notification = XInternAtom(d, "_NET_WM_WINDOW_TYPE_NOTIFICATION", False);
    XChangeProperty(d, x->window, windowType, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&notification), 1);
    overlayWarmUp(d, x->window, x->visual, x->depth, x->screen);
    XSync(d, False);
    return std::shared_ptr<X11OverlayPanel>(new X11OverlayPanel(std::move(x)));
}

X11OverlayPanel::X11OverlayPanel(std::unique_ptr<Connection> connection) : m_x(std::move(connection)) {}

X11OverlayPanel::~X11OverlayPanel()
{
    if (m_visible && m_visibilityHandler)
        m_visibilityHandler(false);
}

unsigned long X11OverlayPanel::window() const
{
    return m_x->window;
}

bool X11OverlayPanel::translucent() const
{
    return m_x->argb;
}

void X11OverlayPanel::setIcon(const Image& icon)
{
    m_icon = icon;
    m_x->drawnLayout.reset();
}

void X11OverlayPanel::present(const OverlayLayout& layout, Rect frame, OverlayTransition)
{
    Display* d = m_x->display;
    const int screenHeight = DisplayHeight(d, m_x->screen);
    const int width = std::clamp(static_cast<int>(std::lround(frame.width())), 1, overlayMaxSide);
    const int height = std::clamp(static_cast<int>(std::lround(frame.height())), 1, overlayMaxSide);
    const int left = static_cast<int>(std::lround(frame.minX()));
    const int top = static_cast<int>(std::lround(screenHeight - frame.maxY()));
    XMoveResizeWindow(d, m_x->window, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (m_x->drawnLayout != layout || m_x->drawnWidth != width || m_x->drawnHeight != height)
        draw(layout, width, height);
    XMapRaised(d, m_x->window);
    // The server has placed and painted the window before the caller looks at the screen.
    XSync(d, False);
    m_frame = frame;
    const bool appeared = !m_visible;
    m_visible = true;
    if (appeared && m_visibilityHandler)
        m_visibilityHandler(true);
}

void X11OverlayPanel::orderOut()
{
    if (!m_visible)
        return;
    XUnmapWindow(m_x->display, m_x->window);
    XSync(m_x->display, False);
    m_visible = false;
    if (m_visibilityHandler)
        m_visibilityHandler(false);
}

void X11OverlayPanel::draw(const OverlayLayout& layout, int width, int height)
{
    Connection& x = *m_x;
    Display* d = x.display;
    const bool opaque = !x.argb;
    // Without a compositor nothing behind the window shows through: every look becomes a pill.
    const bool pill = opaque || layout.look == OverlayLook::pill;
    const double radius = layout.cornerRadius > 0 ? layout.cornerRadius : (opaque ? std::min(6.0, height / 2.0) : 0);

    const Pixmap pixmap = XCreatePixmap(d, x.window, static_cast<unsigned>(width), static_cast<unsigned>(height),
                                        static_cast<unsigned>(x.depth));
    cairo_surface_t* surface = cairo_xlib_surface_create(d, pixmap, x.visual, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);

    if (pill) {
        if (opaque) {
            // The opaque window is the pill: its corners are cut off by its bounding shape.
            overlaySetColour(cr, overlayPillBackground, true);
            cairo_paint(cr);
        } else {
            overlayRoundedRect(cr, 0, 0, width, height, radius);
            overlaySetColour(cr, overlayPillBackground, false);
            cairo_fill(cr);
        }
        overlayRoundedRect(cr, 0.5, 0.5, width - 1, height - 1, std::max(0.0, radius - 0.5));
        cairo_set_line_width(cr, 1);
        // Over the opaque pill the separator's black at 10% is that grey, drawn solid.
        if (opaque)
            cairo_set_source_rgb(cr, 0.925 * 0.9, 0.925 * 0.9, 0.925 * 0.9);
        else
            overlaySetColour(cr, overlaySeparator, false);
        cairo_stroke(cr);
    }

    if (!layout.text.empty() && layout.labelFrame.width() > 0) {
        const OverlayBox label = overlayFlip(layout.labelFrame, height);
        PangoLayout* text = pango_cairo_create_layout(cr);
        PangoFontDescription* font = pango_font_description_from_string("Sans");
        pango_font_description_set_absolute_size(font, std::max(1.0, layout.fontSize) * PANGO_SCALE);
        pango_layout_set_font_description(text, font);
        pango_layout_set_text(text, layout.text.data(), static_cast<int>(layout.text.size()));
        int textWidth = 0, textHeight = 0;
        pango_layout_get_pixel_size(text, &textWidth, &textHeight);
        cairo_save(cr);
        cairo_rectangle(cr, label.x, label.y, label.w, label.h);
        cairo_clip(cr);
        if (layout.look == OverlayLook::pill) {
            if (opaque) // the secondary label's black at half strength over the pill
                cairo_set_source_rgb(cr, 0.4625, 0.4625, 0.4625);
            else
                overlaySetColour(cr, overlaySecondaryLabel, false);
        } else {
            overlaySetColour(cr, overlayGhostGrey, true);
        }
        cairo_move_to(cr, label.x + overlayLabelInset, label.y + (label.h - textHeight) / 2);
        pango_cairo_show_layout(cr, text);
        cairo_restore(cr);
        pango_font_description_free(font);
        g_object_unref(text);
    }

    if (layout.iconFrame.width() > 0 && layout.iconFrame.height() > 0) {
        const OverlayBox icon = overlayFlip(layout.iconFrame, height);
        cairo_surface_t* picture = overlayIsPngFile(m_icon.source)
                                       ? cairo_image_surface_create_from_png(m_icon.source.c_str())
                                       : nullptr;
        if (picture && cairo_surface_status(picture) == CAIRO_STATUS_SUCCESS
            && cairo_image_surface_get_width(picture) > 0 && cairo_image_surface_get_height(picture) > 0) {
            cairo_save(cr);
            overlayRoundedRect(cr, icon.x, icon.y, icon.w, icon.h, layout.iconCornerRadius);
            cairo_clip(cr);
            cairo_translate(cr, icon.x, icon.y);
            cairo_scale(cr, icon.w / cairo_image_surface_get_width(picture),
                        icon.h / cairo_image_surface_get_height(picture));
            cairo_set_source_surface(cr, picture, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
        } else if (m_icon.source == "symbol:app") {
            overlayDrawAppMark(cr, icon, layout.iconCornerRadius);
        } else {
            // Another symbol (or an icon that cannot be read): the generic application's outline.
            overlayRoundedRect(cr, icon.x + 1, icon.y + 1, icon.w - 2, icon.h - 2,
                               std::max(2.0, layout.iconCornerRadius));
            overlaySetColour(cr, overlayGhostGrey, true);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
        }
        if (picture)
            cairo_surface_destroy(picture);
    }

    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);

    // The server repaints the window from its background by itself: no expose events to answer.
    XSetWindowBackgroundPixmap(d, x.window, pixmap);
    XFreePixmap(d, pixmap);
    XClearWindow(d, x.window);

    if (opaque) {
        const Pixmap mask = XCreatePixmap(d, x.window, static_cast<unsigned>(width), static_cast<unsigned>(height), 1);
        cairo_surface_t* maskSurface =
            cairo_xlib_surface_create_for_bitmap(d, mask, ScreenOfDisplay(d, x.screen), width, height);
        cairo_t* mc = cairo_create(maskSurface);
        cairo_set_operator(mc, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(mc, 0, 0, 0, 0);
        cairo_paint(mc);
        overlayRoundedRect(mc, 0, 0, width, height, radius);
        cairo_set_source_rgba(mc, 0, 0, 0, 1);
        cairo_fill(mc);
        cairo_destroy(mc);
        cairo_surface_flush(maskSurface);
        cairo_surface_destroy(maskSurface);
        XShapeCombineMask(d, x.window, ShapeBounding, 0, 0, mask, ShapeSet);
        XFreePixmap(d, mask);
    }

    x.drawnLayout = layout;
    x.drawnWidth = width;
    x.drawnHeight = height;
}

} // namespace veln::x11
