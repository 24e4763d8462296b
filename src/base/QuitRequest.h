// Whether the process has been asked to end (a termination signal arrived). The signal watcher
// notes it from its own thread before the request reaches the main loop; long work that runs on
// main before the loop can hear it (a large file read at launch) asks now and then, stops early and
// so lets the ordinary quit path run at once. Any thread.
#pragma once

namespace veln::QuitRequest {

void note();
bool noted();
// Tests: forgets a request noted earlier.
void reset();

} // namespace veln::QuitRequest
