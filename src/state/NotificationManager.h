// Local notices: asks once for permission to show alerts and play sounds, and posts immediate
// notices with a fresh identifier each. Stateless; main thread.
#pragma once

#include <string>

namespace veln::NotificationManager {

// The answer and any error are ignored.
void requestAuthorization();
// Posts one notice at once; a refusal is silent.
void notify(const std::string& title, const std::string& body);

} // namespace veln::NotificationManager
