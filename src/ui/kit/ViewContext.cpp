#include "ui/kit/ViewContext.h"

namespace veln::ui {

void ViewContext::every(std::string_view name, Millis interval, std::function<void()> action)
{
    m_store.slot(m_id + "|timer:" + std::string(name), m_id, [&] {
        // The timer is the slot: it stops when the component leaves the tree or the window goes.
        auto timer = std::make_shared<Timer>(MainLoop::main().startTimer(
            interval, [action = std::move(action)] { action(); }, TimerRepeat::repeating));
        return std::static_pointer_cast<void>(timer);
    });
}

} // namespace veln::ui
