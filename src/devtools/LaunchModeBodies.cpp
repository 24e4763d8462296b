// The developer modes that exist in this build, by switch name. Each mode's own work adds its
// line here; a switch without a body reports that its mode is not built yet.
#include "devtools/LaunchModes.h"

namespace veln::LaunchModes {

std::map<std::string, LaunchModeBody> builtBodies()
{
    std::map<std::string, LaunchModeBody> bodies;
    return bodies;
}

} // namespace veln::LaunchModes
