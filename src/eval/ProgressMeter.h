// Progress of a long harness run on standard error: done/total, time elapsed and an estimate of
// the time left, at most about once a second (and always for the first and the last step), so a
// run of hundreds of predictions shows it is alive without touching standard output.
// Owned by the run; main thread.
#pragma once

#include "base/Clock.h"

#include <cstddef>
#include <ostream>
#include <string>

namespace veln {

class ProgressMeter {
public:
    ProgressMeter(std::string label, std::size_t total, std::ostream& err, const Clock& clock);

    // One more step done; prints when a line is due.
    void advance();
    std::size_t done() const { return m_done; }

    // "m:ss", or "h:mm:ss" from an hour on.
    static std::string duration(Millis elapsed);

private:
    void print(SteadyTime now);

    std::string m_label;
    std::size_t m_total = 0;
    std::size_t m_done = 0;
    std::ostream& m_err;
    const Clock& m_clock;
    SteadyTime m_start;
    SteadyTime m_lastPrinted;
};

} // namespace veln
