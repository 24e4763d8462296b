#include "platform/x11/LaunchOrder.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace veln::x11 {

std::optional<unsigned long long> processStartTime(std::int32_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return std::nullopt;
    // The command name may hold spaces and parentheses: fields are counted after its last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    // The name is field 2: fields 3 to 21 come before the start time (field 22).
    for (int i = 3; i < 22 && fields >> field; ++i) {
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks))
        return std::nullopt;
    return ticks;
}

std::vector<RunningApplication> inLaunchOrder(std::vector<RunningApplication> applications)
{
    std::vector<std::pair<unsigned long long, RunningApplication>> started;
    for (auto& app : applications)
        if (const auto ticks = processStartTime(app.pid))
            started.emplace_back(*ticks, std::move(app));
    std::stable_sort(started.begin(), started.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<RunningApplication> out;
    out.reserve(started.size());
    for (auto& [ticks, app] : started)
        out.push_back(std::move(app));
    return out;
}

} // namespace veln::x11
