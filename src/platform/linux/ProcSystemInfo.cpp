#include "platform/linux/ProcSystemInfo.h"

#include "base/AtomicFile.h"
#include "base/Text.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include <sched.h>
#include <time.h>
#include <unistd.h>

namespace veln::linux_platform {

namespace {

// /proc/cpuinfo grows with the processors (about 1.5 KB each); this holds thousands.
constexpr std::size_t kMaxProcFileBytes = 8 << 20;

std::string_view trim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

template <typename Fn>
void forEachLine(std::string_view text, Fn&& fn)
{
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!fn(line))
            return;
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

// The brand is shown and logged: ill-formed UTF-8 is repaired and control characters become '?'.
std::string printable(std::string_view s)
{
    std::string out = text::repairUtf8(s);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

} // namespace

ProcSystemInfo::ProcSystemInfo(std::filesystem::path procRoot)
    : m_procRoot(std::move(procRoot))
{
}

std::optional<std::uint64_t> ProcSystemInfo::meminfoBytes(std::string_view meminfo,
                                                         std::string_view key)
{
    std::optional<std::uint64_t> result;
    forEachLine(meminfo, [&](std::string_view line) {
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || line.substr(0, colon) != key)
            return true;
        std::string_view rest = trim(line.substr(colon + 1));
        std::uint64_t value = 0;
        auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (ec != std::errc())
            return false;
        std::string_view unit = trim(rest.substr(static_cast<std::size_t>(ptr - rest.data())));
        std::uint64_t scale = unit == "kB" ? 1024 : unit.empty() ? 1 : 0;
        if (scale == 0 || value > std::numeric_limits<std::uint64_t>::max() / scale)
            return false;
        result = value * scale;
        return false;
    });
    return result;
}

std::string ProcSystemInfo::modelName(std::string_view cpuinfo)
{
    std::string brand;
    forEachLine(cpuinfo, [&](std::string_view line) {
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "model name")
            return true;
        brand = printable(trim(line.substr(colon + 1)));
        return false;
    });
    return brand;
}

std::uint64_t ProcSystemInfo::physicalMemoryBytes() const
{
    auto meminfo = AtomicFile::read(m_procRoot / "meminfo", kMaxProcFileBytes);
    if (meminfo.status == AtomicFile::ReadStatus::ok) {
        if (auto total = meminfoBytes(meminfo.bytes, "MemTotal"))
            return *total;
    }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::optional<std::uint64_t> ProcSystemInfo::availableMemoryBytes() const
{
    auto meminfo = AtomicFile::read(m_procRoot / "meminfo", kMaxProcFileBytes);
    if (meminfo.status != AtomicFile::ReadStatus::ok)
        return std::nullopt;
    return meminfoBytes(meminfo.bytes, "MemAvailable");
}

std::string ProcSystemInfo::cpuBrand() const
{
    auto cpuinfo = AtomicFile::read(m_procRoot / "cpuinfo", kMaxProcFileBytes);
    if (cpuinfo.status != AtomicFile::ReadStatus::ok)
        return {};
    return modelName(cpuinfo.bytes);
}

int ProcSystemInfo::processorCount() const
{
    // The processors this process may run on (taskset, a container's cpuset), as nproc counts
    // them; a thread per processor online would oversubscribe a restricted process.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        if (const int count = CPU_COUNT(&allowed); count > 0)
            return count;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

std::optional<int> ProcSystemInfo::performanceCoreCount() const
{
    return std::nullopt;
}

std::optional<ProcSystemInfo::StatFigures> ProcSystemInfo::statFigures(std::string_view stat,
                                                                       const std::vector<int>& counted)
{
    StatFigures figures;
    std::size_t found = 0;
    bool running = false;
    bool bad = false;
    forEachLine(stat, [&](std::string_view line) {
        if (line.starts_with("procs_running ")) {
            const std::string_view value = trim(line.substr(14));
            running = std::from_chars(value.data(), value.data() + value.size(), figures.running).ec == std::errc();
            bad = bad || !running;
            return !bad;
        }
        if (!line.starts_with("cpu"))
            return true;
        const std::size_t space = line.find(' ');
        const std::string_view name = line.substr(0, space);
        if (counted.empty() ? name != "cpu" : name == "cpu")
            return true;
        if (!counted.empty()) {
            int index = -1;
            const auto digits = name.substr(3);
            if (std::from_chars(digits.data(), digits.data() + digits.size(), index).ec != std::errc()
                || std::find(counted.begin(), counted.end(), index) == counted.end())
                return true;
        }
        // user nice system idle iowait irq softirq steal (guest time is inside user already).
        std::uint64_t field[8] = {};
        std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space);
        for (auto& value : field) {
            rest = trim(rest);
            const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
            if (ec != std::errc()) {
                bad = true;
                return false;
            }
            rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        }
        figures.busyTicks += field[0] + field[1] + field[2] + field[5] + field[6] + field[7];
        ++found;
        return true;
    });
    if (bad || !running || found == 0 || (!counted.empty() && found != counted.size()))
        return std::nullopt;
    return figures;
}

std::optional<SystemInfo::ProcessorUse> ProcSystemInfo::processorUse() const
{
    std::vector<int> counted;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &allowed))
                counted.push_back(i);
    }
    timespec now{};
    timespec own{};
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0 || ::clock_gettime(CLOCK_MONOTONIC, &now) != 0
        || ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &own) != 0)
        return std::nullopt;
    const auto stat = AtomicFile::read(m_procRoot / "stat", kMaxProcFileBytes);
    if (stat.status != AtomicFile::ReadStatus::ok)
        return std::nullopt;
    const auto figures = statFigures(stat.bytes, counted);
    if (!figures)
        return std::nullopt;
    ProcessorUse use;
    use.at = double(now.tv_sec) + double(now.tv_nsec) / 1e9;
    use.busySeconds = double(figures->busyTicks) / double(ticksPerSecond);
    use.ownSeconds = double(own.tv_sec) + double(own.tv_nsec) / 1e9;
    use.runnable = figures->running;
    return use;
}

} // namespace veln::linux_platform
