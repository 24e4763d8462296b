// Opens an address with the desktop's xdg-open, off the calling thread: both real workspaces open
// addresses this way, and so does the program for its own page whatever desktop it took. xdg-open
// runs as a launcher: the browser it starts (which it may wait on) goes on after the wait for it
// ends. Main thread.
#pragma once

#include "base/SerialExecutor.h"

#include <memory>
#include <string>

namespace veln {

class ProcessRunner;

// False when the address is not one to hand xdg-open (empty, an option of its own, or holding a
// control character), when there is no runner or no xdg-open; else the opening is queued on
// `opener` and a failure is logged.
bool openAddress(const std::shared_ptr<ProcessRunner>& processes, SerialExecutor& opener, const std::string& url);

} // namespace veln
