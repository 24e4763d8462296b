// The operating system's version as it is shown to people ("Linux 6.1.0-18-amd64 x86_64").
// Stateless; any thread.
#pragma once

#include <string>

namespace veln::OsVersion {

std::string displayString();

} // namespace veln::OsVersion
