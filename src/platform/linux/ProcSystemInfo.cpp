#include "platform/linux/ProcSystemInfo.h"

#include "base/AtomicFile.h"
#include "base/Text.h"

#include <charconv>
#include <limits>

#include <sched.h>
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

} // namespace veln::linux_platform
