// Registers or unregisters the application as a login item through the platform's login items.
// A failure is reported in one system-log line and otherwise ignored; callers that need the
// outcome read the status afterwards. Main thread.
#pragma once

#include "platform/LoginItems.h"

namespace veln::LoginItem {

// Through the installed platform's login items.
void setEnabled(bool enabled);
void setEnabled(LoginItems& items, bool enabled);

} // namespace veln::LoginItem
