// The clipboard's context source: runs the clipboard watcher while its switch is on, notes each
// copy as the gathering's last copy (an intent the activity's source may quote) and forgets that
// copy when the recent context no longer holds one (the user's "Clear"). Off, the copies leave
// both stores. Made by its registration; main thread.
#pragma once

#include "base/AliveToken.h"
#include "base/Published.h"
#include "context/ClipboardWatcher.h"
#include "context/ContextReader.h"

namespace veln {

class ClipboardSource final : public ContextReader {
public:
    explicit ClipboardSource(const ContextReaderServices& services);

    void start(bool on) override;
    void switched(bool on) override;

private:
    ContextReaderServices m_services;
    ClipboardWatcher m_watcher;
    Subscription m_recentContext;
    AliveToken m_alive;
};

} // namespace veln
