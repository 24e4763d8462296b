// Where time comes from. Production code reads the injected clock of the main loop; tests install a
// VirtualClock and advance it, so nothing ever sleeps. Both clocks are safe to read from any thread.
#pragma once

#include <atomic>
#include <chrono>

namespace veln {

using SteadyTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using Millis = std::chrono::milliseconds;

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic time for timers, time-outs and durations.
    virtual SteadyTime now() const = 0;
    // Calendar time for stamps, day keys and stored dates.
    virtual WallTime wallNow() const = 0;
};

class SystemClock final : public Clock {
public:
    SteadyTime now() const override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
};

// A clock that only moves when told to. Steady and wall time advance together.
class VirtualClock final : public Clock {
public:
    // Starts at an arbitrary fixed steady origin and the given wall time (default 2026-01-05 09:00 UTC).
    explicit VirtualClock(WallTime wallStart = WallTime(std::chrono::seconds(1767603600)));

    SteadyTime now() const override;
    WallTime wallNow() const override;

    void advance(std::chrono::nanoseconds delta);
    // Moves the calendar without moving steady time (e.g. to test a day change at a given instant).
    void setWall(WallTime wall);

private:
    std::atomic<std::chrono::nanoseconds::rep> m_steadyNs{0};
    std::atomic<std::chrono::nanoseconds::rep> m_wallOffsetNs{0};
    WallTime m_wallStart;
};

} // namespace veln
