// How many threads llama.cpp computes with: the machine's performance cores (capped), lowered to
// the cores other work leaves idle, since its workers wait for each other at every step and one of
// them descheduled stalls the rest. Pure; any thread (loadAverage() reads the system's figure).
#pragma once

#include <optional>

namespace veln::ComputeThreads {

inline constexpr int kMaximum = 8;

// The count for an idle machine: the performance cores, capped at kMaximum, at least 1.
int idleMachine(int performanceCores);

// The count for the next prediction: idleMachine(performanceCores), lowered to the processors the
// one-minute load average leaves free (at least 1); unchanged when the load is unknown.
int forLoad(int performanceCores, int processorCount, std::optional<double> loadAverage);

// The one-minute load average; nothing where the system will not say.
std::optional<double> loadAverage();

} // namespace veln::ComputeThreads
