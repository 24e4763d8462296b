#include "platform/Window.h"

namespace veln {

Window::Window(std::shared_ptr<View> content, WindowStyleMask styles, Rect frame)
    : m_content(std::move(content))
    , m_styles(styles)
    , m_frame(frame)
{
}

void Window::close()
{
    if (!m_visible)
        return;
    // A handler may drop its owner's last reference; the window lives until close() is done.
    auto keepAlive = weak_from_this().lock();
    // Copy: a handler may add handlers or drop the last owner's reference to this window.
    auto handlers = m_closeHandlers;
    for (const auto& handler : handlers)
        handler();
    m_visible = false;
    m_key = false;
    ++m_closeCount;
    didClose();
}

} // namespace veln
