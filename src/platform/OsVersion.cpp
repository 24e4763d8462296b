#include "platform/OsVersion.h"

#include <sys/utsname.h>

namespace veln::OsVersion {

std::string displayString()
{
    struct utsname name {};
    if (::uname(&name) != 0)
        return "?";
    return std::string(name.sysname) + " " + name.release + " " + name.machine;
}

} // namespace veln::OsVersion
