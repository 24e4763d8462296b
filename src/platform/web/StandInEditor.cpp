#include "platform/web/StandInEditor.h"

namespace veln::web {

StandInEditor::StandInEditor(std::shared_ptr<sim::Desktop> desktop, Rect frame)
    : m_desktop(std::move(desktop))
{
    m_pid = m_desktop->launchApp(bundleIdentifier, name);
    m_window = m_desktop->addWindow(m_pid, "Untitled", frame);
    sim::FieldOptions options;
    options.role = "AXTextArea";
    options.multiline = true;
    options.fontSize = fontSize;
    const Rect fieldFrame(frame.origin.x, frame.origin.y + titleBarHeight, frame.size.width,
                          frame.size.height - titleBarHeight);
    m_field = m_desktop->addTextField(m_window, fieldFrame, {}, options);
    activate();
}

std::string StandInEditor::title() const
{
    return m_window->title.value_or("Untitled");
}

bool StandInEditor::isActive() const
{
    return m_desktop->frontmostPid() == m_pid && m_desktop->focusedElement() == m_field;
}

void StandInEditor::activate()
{
    if (m_desktop->frontmostPid() != m_pid)
        m_desktop->activateApp(m_pid);
    if (m_desktop->focusedElement() != m_field)
        m_desktop->focus(m_field);
}

} // namespace veln::web
