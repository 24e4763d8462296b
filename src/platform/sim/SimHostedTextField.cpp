#include "platform/sim/SimHostedTextField.h"

#include "platform/sim/SimWindowSystem.h"

#include <algorithm>

namespace veln::sim {

SimHostedTextField::SimHostedTextField(std::shared_ptr<Desktop> desktop, std::weak_ptr<const SimWindowSystem> windows,
                                       const View& content, std::string id, std::int32_t pid, std::string_view text,
                                       double fontSize)
    : m_desktop(desktop)
    , m_windows(std::move(windows))
    , m_content(&content)
    , m_id(std::move(id))
    , m_pid(pid)
{
    m_window = desktop->addWindow(pid, content.viewName(), Rect());
    FieldOptions options;
    options.role = "AXTextArea";
    options.multiline = true;
    options.fontSize = fontSize;
    m_field = desktop->addTextField(m_window, Rect(), text, options);
    place();
}

SimHostedTextField::~SimHostedTextField()
{
    if (auto desktop = m_desktop.lock())
        desktop->removeElement(m_window);
}

std::string SimHostedTextField::text() const
{
    auto desktop = m_desktop.lock();
    return desktop ? desktop->fieldText(m_field) : std::string();
}

AXRange SimHostedTextField::selection() const
{
    auto desktop = m_desktop.lock();
    return desktop ? desktop->selection(m_field) : AXRange{};
}

void SimHostedTextField::select(AXRange range)
{
    if (auto desktop = m_desktop.lock())
        desktop->select(m_field, range);
}

void SimHostedTextField::setFrameInContent(Rect frame)
{
    m_frameInContent = frame;
    place();
}

void SimHostedTextField::place()
{
    auto windows = m_windows.lock();
    if (!windows)
        return;
    // The hosting window's frame has a bottom-left origin; the desktop's elements a top-left one.
    for (const auto& window : windows->allWindows()) {
        if (window->contentView().get() != m_content)
            continue;
        const Rect f = window->frame();
        const bool titled = window->styleMask().has(WindowStyle::titled);
        const double bar = titled && !window->styleMask().has(WindowStyle::fullSizeContentView)
            ? SimWindowSystem::titleBarHeight
            : 0;
        const double top = std::max(SimWindowSystem::menuBarHeight,
                                    windows->screenFrame().size.height - (f.origin.y + f.size.height) - bar);
        const double contentTop = top + bar;
        m_window->frame = Rect(f.origin.x, top, f.size.width, f.size.height + bar);
        m_field->frame = Rect(f.origin.x + m_frameInContent.origin.x, contentTop + m_frameInContent.origin.y,
                              m_frameInContent.size.width, m_frameInContent.size.height);
        return;
    }
}

void SimHostedTextField::focus()
{
    auto desktop = m_desktop.lock();
    if (!desktop)
        return;
    place();
    if (desktop->frontmostPid() != m_pid)
        desktop->activateApp(m_pid);
    if (desktop->focusedElement() != m_field)
        desktop->focus(m_field);
}

bool SimHostedTextField::isFocused() const
{
    auto desktop = m_desktop.lock();
    return desktop && desktop->frontmostPid() == m_pid && desktop->focusedElement() == m_field;
}

void SimHostedTextField::typeText(std::string_view text)
{
    auto desktop = m_desktop.lock();
    if (!desktop)
        return;
    if (!isFocused())
        focus();
    // The window may have moved since the field was placed; the ghost is drawn where it is now.
    place();
    desktop->typeText(text);
}

void SimHostedTextField::pressKey(std::int64_t keyCode, std::uint64_t flags)
{
    auto desktop = m_desktop.lock();
    if (!desktop)
        return;
    if (!isFocused())
        focus();
    place();
    desktop->pressKey(keyCode, flags);
}

Subscription SimHostedTextField::onChange(std::function<void()> handler)
{
    auto desktop = m_desktop.lock();
    if (!desktop)
        return {};
    // The desktop reports every change of what it shows; only this field's text and selection count.
    struct Seen {
        std::u16string text;
        AXRange selection;
    };
    auto seen = std::make_shared<Seen>(Seen{m_field->text, m_field->selection});
    std::weak_ptr<SimElement> field = m_field;
    return desktop->onChange([field, seen, handler = std::move(handler)] {
        auto f = field.lock();
        if (!f || !f->alive || (f->text == seen->text && f->selection == seen->selection))
            return;
        seen->text = f->text;
        seen->selection = f->selection;
        handler();
    });
}

} // namespace veln::sim
