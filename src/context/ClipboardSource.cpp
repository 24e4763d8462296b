#include "context/ClipboardSource.h"

#include "base/MainLoop.h"
#include "context/BehaviorStore.h"
#include "context/ContextSources.h"
#include "context/ContextStore.h"

#include <algorithm>

namespace veln {

ClipboardSource::ClipboardSource(const ContextReaderServices& services)
    : m_services(services)
    , m_watcher(services.store, services.behavior)
{
    // The recent context cleared by the user takes the last copy with it: no later intent event
    // may quote it.
    m_recentContext = m_services.store.items.subscribe(m_alive.guard([this](const std::vector<ContextItem>& items) {
        const bool copies = std::any_of(items.begin(), items.end(),
                                        [](const ContextItem& item) { return item.kind == SnippetKind::clipboard; });
        if (!copies)
            m_services.state.lastCopy.reset();
    }));
}

void ClipboardSource::start(bool on)
{
    m_watcher.onCopy = m_alive.guard([this](const std::string& text, const std::string& app) {
        m_services.state.lastCopy = GatheringState::Copy{text, app, m_services.loop.clock().wallNow()};
    });
    if (on)
        m_watcher.start();
}

void ClipboardSource::switched(bool on)
{
    if (on) {
        m_watcher.start();
        return;
    }
    m_watcher.stop();
    m_services.state.lastCopy.reset();
    m_services.store.clearClipboard();
    m_services.behavior.forget(ContextSources::removedBy(ContextSwitch::clipboard));
}

} // namespace veln
