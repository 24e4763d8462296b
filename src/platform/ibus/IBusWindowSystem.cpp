#include "platform/ibus/IBusWindowSystem.h"

#include "base/AliveToken.h"
#include "base/MainLoop.h"
#include "platform/WindowSystem.h"
#include "platform/ibus/CursorRectangle.h"
#include "platform/ibus/IBusInputMethod.h"

namespace veln::ibus {

namespace {

class IBusOverlayPanel final : public OverlayPanel {
public:
    IBusOverlayPanel(std::shared_ptr<OverlayPanel> panel, std::shared_ptr<IBusInputMethod> inputMethod,
                     std::function<Rect()> screen, bool ghostWindow, std::function<void(bool)> holdTab)
        : m_panel(std::move(panel))
        , m_inputMethod(std::move(inputMethod))
        , m_screen(std::move(screen))
        , m_ghostWindow(ghostWindow)
        , m_holdTab(std::move(holdTab))
    {
    }
    ~IBusOverlayPanel() override { holdTab(false); }

    void setIcon(const Image& icon) override { m_panel->setIcon(icon); }

    void present(const OverlayLayout& layout, Rect frame, OverlayTransition transition) override
    {
        m_frame = frame;
        const InputField field = m_inputMethod->focused() ? m_inputMethod->field() : InputField{};
        if (m_ghostWindow && m_inputMethod->focused() && !field.secure &&
            (!field.drawsPreeditColour() || field.commitsPreeditOnReset())) {
            // A client that would draw the ghost as typed text, or turn it into text when it resets
            // the input method, gets the panel, at the caret it tells. Without a window of the
            // desktop's own it gets the preedit: a black ghost beats none.
            if (m_inPreedit)
                m_inputMethod->hideGhost();
            m_inPreedit = false;
            holdTab(false);
            // A browser tells the caret from before the key it has not yet applied: the panel
            // would cover the last letter typed. Its page's caret on the accessibility bus is right.
            m_panel->present(layout, field.commitsPreeditOnReset() ? frame : atTheClientsCaret(frame), transition);
            return;
        }
        if (m_inputMethod->focused()) {
            if (m_panel->isVisible())
                m_panel->orderOut();
            // A secure field shows no ghost at all, not even in a panel of its own.
            if (field.secure)
                return;
            m_clearPending = false;
            m_inPreedit = true;
            // Tab must take the ghost where the application handles Tab before the engine sees
            // it: the desktop holds it back before the ghost shows.
            holdTab(field.keepsTabFromInputMethod());
            m_inputMethod->showGhost(layout.text);
            return;
        }
        if (m_inPreedit)
            m_inputMethod->hideGhost();
        m_inPreedit = false;
        holdTab(false);
        m_panel->present(layout, frame, transition);
    }

    void orderOut() override
    {
        m_panel->orderOut();
        holdTab(false);
        if (!m_inPreedit)
            return;
        m_inPreedit = false;
        // An acceptance hides the ghost and then inserts in the same turn of the main loop: the
        // insertion commits and clears the preedit itself, in the order browsers need (a clear
        // before the commit makes their next surrounding-text request fail). Clearing at the next
        // turn leaves that order alone and still clears a ghost nothing was committed for.
        m_clearPending = true;
        MainLoop::main().post(m_alive.guard([this] {
            if (!m_clearPending)
                return;
            m_clearPending = false;
            m_inputMethod->hideGhost();
        }));
    }

    bool isVisible() const override { return m_inPreedit || m_panel->isVisible(); }
    Rect frame() const override { return m_inPreedit ? m_frame : m_panel->frame(); }

private:
    void holdTab(bool held)
    {
        if (!m_holdTab || held == m_tabHeld)
            return;
        m_tabHeld = held;
        m_holdTab(held);
    }

    // `frame` moved to the caret rectangle the client told, centred on its line; as it is (placed
    // from the field and the caret's line by the desktop) when that rectangle cannot be right.
    Rect atTheClientsCaret(Rect frame) const
    {
        const auto cursor = m_inputMethod->cursorRect();
        const Rect screen = m_screen();
        if (!cursor || !isPlausibleCursor(*cursor, screen))
            return frame;
        const double lineMiddle = screen.maxY() - (cursor->minY() + cursor->height() / 2);
        return Rect(cursor->minX(), lineMiddle - frame.height() / 2, frame.width(), frame.height());
    }

    std::shared_ptr<OverlayPanel> m_panel;
    std::shared_ptr<IBusInputMethod> m_inputMethod;
    std::function<Rect()> m_screen;
    bool m_ghostWindow;
    std::function<void(bool)> m_holdTab;
    bool m_tabHeld = false;
    Rect m_frame;
    bool m_inPreedit = false;
    bool m_clearPending = false;
    AliveToken m_alive; // last: a pending clear does nothing once the panel is gone
};

class IBusWindowSystem final : public WindowSystem {
public:
    IBusWindowSystem(std::shared_ptr<WindowSystem> windows, std::shared_ptr<IBusInputMethod> inputMethod,
                     std::function<Rect()> screen, bool ghostWindow, std::function<void(bool)> holdTab)
        : m_windows(std::move(windows))
        , m_inputMethod(std::move(inputMethod))
        , m_screen(std::move(screen))
        , m_ghostWindow(ghostWindow)
        , m_holdTab(std::move(holdTab))
    {
    }

    std::shared_ptr<Window> makeWindow(std::shared_ptr<View> content, WindowStyleMask styles) override
    {
        return m_windows->makeWindow(std::move(content), styles);
    }
    std::shared_ptr<OverlayPanel> makeOverlayPanel() override
    {
        return std::make_shared<IBusOverlayPanel>(m_windows->makeOverlayPanel(), m_inputMethod, m_screen,
                                                  m_ghostWindow, m_holdTab);
    }
    std::vector<std::shared_ptr<Window>> visibleWindows() const override { return m_windows->visibleWindows(); }
    Rect screenFrame() const override { return m_windows->screenFrame(); }
    void setLastWindowClosedHandler(std::function<void()> handler) override
    {
        m_windows->setLastWindowClosedHandler(std::move(handler));
    }
    std::shared_ptr<HostedTextField> makeTextField(const View& content, std::string_view text,
                                                   double fontSize) override
    {
        return m_windows->makeTextField(content, text, fontSize);
    }
    std::shared_ptr<HostedTextField> textField(std::string_view id) const override
    {
        return m_windows->textField(id);
    }

private:
    std::shared_ptr<WindowSystem> m_windows;
    std::shared_ptr<IBusInputMethod> m_inputMethod;
    std::function<Rect()> m_screen;
    bool m_ghostWindow;
    std::function<void(bool)> m_holdTab;
};

} // namespace

std::shared_ptr<WindowSystem> makeIBusWindowSystem(std::shared_ptr<WindowSystem> windows,
                                                   std::shared_ptr<IBusInputMethod> inputMethod,
                                                   std::function<Rect()> screen, bool ghostWindow,
                                                   std::function<void(bool)> holdTab)
{
    if (!screen)
        screen = [shown = std::weak_ptr<WindowSystem>(windows)] {
            const auto lasting = shown.lock();
            const Rect frame = lasting ? lasting->screenFrame() : Rect();
            return Rect(0, 0, frame.maxX(), frame.maxY());
        };
    return std::make_shared<IBusWindowSystem>(std::move(windows), std::move(inputMethod), std::move(screen),
                                              ghostWindow, std::move(holdTab));
}

} // namespace veln::ibus
