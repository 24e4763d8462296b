// The resources the application bundle carries, compiled into the program from resources/ at the
// top of the tree; the process entry hands them to the bundle. Constant; any thread.
#pragma once

#include <string_view>

namespace veln::BundleResources {

// "releases.json": the notes of each release, newest first.
extern const std::string_view releasesJson;

} // namespace veln::BundleResources
