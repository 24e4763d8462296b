// The Accessibility probe mode (TARNO_AXPROBE): for one running application, whether its focused
// element can be read through the system-wide and the application element, the accessibility
// switches before and after turning them on, five samples of the focused elements, and where
// under the focused element the web text-marker reads succeed. Every line goes to the output and
// to a log file written once at the end; the switches are put back as they were. Main thread,
// waiting on the main loop's timers, ending through `finish`.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace veln::AXProbe {

inline constexpr std::string_view defaultFragment = "thebrowser";
inline constexpr std::string_view logPath = "/tmp/tarno_axprobe.log";
// How deep and how wide the text-marker walk goes below the focused element.
inline constexpr int markerDepth = 5;
inline constexpr std::size_t markerChildren = 12;

// Probes the first running application whose bundle identifier holds `fragment` (case-insensitive;
// empty: defaultFragment), writing its lines to `out` ("AXPROBE: " in front) and to `log`.
void run(std::string fragment, std::ostream& out, std::filesystem::path log, std::function<void(int status)> finish);

} // namespace veln::AXProbe
