// Pins the calling thread, and every thread it starts afterwards, to the core it runs on, so that a
// measurement and the engine thread it compares with cannot land on cores of different speed.
#pragma once

#include <sched.h>

#include <cstdio>

namespace veln::bench {

inline void pinToOneCore()
{
    const int core = sched_getcpu();
    if (core < 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::perror("sched_setaffinity");
}

} // namespace veln::bench
