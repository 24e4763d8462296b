#include "eval/ProgressMeter.h"

#include <algorithm>
#include <cstdio>

namespace veln {

namespace {
constexpr Millis kProgressInterval{1000};
}

ProgressMeter::ProgressMeter(std::string label, std::size_t total, std::ostream& err, const Clock& clock)
    : m_label(std::move(label)), m_total(total), m_err(err), m_clock(clock), m_start(clock.now()),
      m_lastPrinted(m_start)
{
}

void ProgressMeter::advance()
{
    ++m_done;
    const SteadyTime now = m_clock.now();
    if (m_done == 1 || m_done >= m_total || now - m_lastPrinted >= kProgressInterval)
        print(now);
}

std::string ProgressMeter::duration(Millis elapsed)
{
    const long long seconds = std::max<long long>(0, elapsed.count() / 1000);
    char buffer[48];
    if (seconds >= 3600)
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%lld:%02lld", seconds / 60, seconds % 60);
    return buffer;
}

void ProgressMeter::print(SteadyTime now)
{
    m_lastPrinted = now;
    const auto elapsed = std::chrono::duration_cast<Millis>(now - m_start);
    std::string line = m_label + " " + std::to_string(m_done) + "/" + std::to_string(m_total) + " \xC2\xB7 "
                       + duration(elapsed) + " elapsed";
    if (m_done < m_total && m_done > 0) {
        const auto left = Millis(elapsed.count() * static_cast<long long>(m_total - m_done)
                                 / static_cast<long long>(m_done));
        line += " \xC2\xB7 ~" + duration(left) + " left";
    }
    m_err << line << '\n' << std::flush;
}

} // namespace veln
